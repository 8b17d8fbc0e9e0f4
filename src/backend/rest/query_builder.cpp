/*
 * Collects the parts of one REST request and sends it. Each builder call copies the whole state,
 * changes the copy and returns it, so a half-built query can be kept and extended in several
 * directions. queryString() and request() turn that state into a request; the terminal operations
 * hand it to run(), which throws on a failed answer, and then check the shape of the JSON. The
 * client is a plain pointer that is not owned here and must outlive any running task.
 */
#include "backend/rest/query_builder.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/rest/filter_encoding.h"

#include <QJsonDocument>

namespace vantorel::backend {

QueryBuilder::QueryBuilder(BackendClient* client, QString table) : client_(client), table_(std::move(table)) {}

QueryBuilder QueryBuilder::select(const QString& columns) const
{
    QueryBuilder q = *this;
    q.select_ = rest::compactSelect(columns);
    // The kind is read at the moment of the call. A select() placed before insert() still sends
    // its columns, but the write then goes out with return=minimal; only one placed after it asks
    // for the rows.
    if (kind_ != Kind::Select)
        q.returning_ = true;
    return q;
}

QueryBuilder QueryBuilder::withFilter(const QString& key, const QString& value) const
{
    QueryBuilder q = *this;
    // Filters add up and are not replaced: gte("age", 18) followed by lt("age", 65) sends both
    // items, in call order.
    q.filters_.append({key, value});
    return q;
}

QueryBuilder QueryBuilder::where(const Condition& c) const { return withFilter(c.topLevelKey(), c.topLevelValue()); }
QueryBuilder QueryBuilder::eq(const QString& column, const FilterValue& v) const { return where(Condition::eq(column, v)); }
QueryBuilder QueryBuilder::neq(const QString& column, const FilterValue& v) const { return where(Condition::neq(column, v)); }
QueryBuilder QueryBuilder::gt(const QString& column, const FilterValue& v) const { return where(Condition::gt(column, v)); }
QueryBuilder QueryBuilder::gte(const QString& column, const FilterValue& v) const { return where(Condition::gte(column, v)); }
QueryBuilder QueryBuilder::lt(const QString& column, const FilterValue& v) const { return where(Condition::lt(column, v)); }
QueryBuilder QueryBuilder::lte(const QString& column, const FilterValue& v) const { return where(Condition::lte(column, v)); }
QueryBuilder QueryBuilder::like(const QString& column, const QString& p) const { return where(Condition::like(column, p)); }
QueryBuilder QueryBuilder::ilike(const QString& column, const QString& p) const { return where(Condition::ilike(column, p)); }
QueryBuilder QueryBuilder::is(const QString& column, IsValue v) const { return where(Condition::is(column, v)); }
QueryBuilder QueryBuilder::in(const QString& column, const QList<FilterValue>& v) const { return where(Condition::in(column, v)); }
QueryBuilder QueryBuilder::contains(const QString& column, const QStringList& e) const { return where(Condition::contains(column, e)); }
QueryBuilder QueryBuilder::contains(const QString& column, const QJsonValue& j) const { return where(Condition::contains(column, j)); }

QueryBuilder QueryBuilder::orFilter(const QList<Condition>& conditions, const QString& referencedTable) const
{
    const Condition group = Condition::any(conditions);
    const QString key = referencedTable.isEmpty() ? group.topLevelKey() : referencedTable + QLatin1Char('.') + group.topLevelKey();
    return withFilter(key, group.topLevelValue());
}

QueryBuilder QueryBuilder::order(const QString& column, OrderOptions options) const
{
    QString term = column + (options.ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    // The outer test asks whether a choice was made, the starred one what it was. A descending
    // created_at with nullsFirst set to false becomes created_at.desc.nullslast.
    if (options.nullsFirst)
        term += *options.nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    QueryBuilder q = *this;
    if (options.referencedTable.isEmpty()) {
        q.order_ << term;
        return q;
    }
    // An embedded table gets a single order item, so a second term joins the first: "a.asc", then
    // "b.desc", becomes "a.asc,b.desc". The binding must stay a reference, or the term would be
    // added to a temporary and lost.
    for (auto& [table, terms] : q.embeddedOrder_) {
        if (table == options.referencedTable) {
            terms += QLatin1Char(',') + term;
            return q;
        }
    }
    q.embeddedOrder_.append({options.referencedTable, term});
    return q;
}

QueryBuilder QueryBuilder::limit(qint64 count, LimitOptions options) const
{
    QueryBuilder q = *this;
    const QString key = options.referencedTable.isEmpty() ? QStringLiteral("limit") : options.referencedTable + QStringLiteral(".limit");
    // The last limit for a table wins, and an offset set by range() stays: range(10, 19).limit(5)
    // sends offset=10 and limit=5.
    q.paging_.removeIf([&](const auto& item) { return item.first == key; });
    q.paging_.append({key, QString::number(count)});
    return q;
}

QueryBuilder QueryBuilder::range(qint64 from, qint64 to, LimitOptions options) const
{
    QueryBuilder q = *this;
    const QString prefix = options.referencedTable.isEmpty() ? QString() : options.referencedTable + QLatin1Char('.');
    // Both items go, so that neither an earlier range() nor an earlier limit() for this table
    // leaves a second, conflicting value behind.
    q.paging_.removeIf([&](const auto& item) { return item.first == prefix + QLatin1String("offset") || item.first == prefix + QLatin1String("limit"); });
    q.paging_.append({prefix + QStringLiteral("offset"), QString::number(from)});
    // Both ends count, hence the 1: range(10, 19) gives 19 - 10 + 1 = 10 rows, and range(0, 0)
    // gives one.
    q.paging_.append({prefix + QStringLiteral("limit"), QString::number(to - from + 1)});
    return q;
}

QueryBuilder QueryBuilder::insert(const QJsonValue& rowOrRows) const
{
    QueryBuilder q = *this;
    q.kind_ = Kind::Insert;
    q.body_ = rowOrRows;
    return q;
}

QueryBuilder QueryBuilder::upsert(const QJsonValue& rowOrRows, UpsertOptions options) const
{
    QueryBuilder q = *this;
    q.kind_ = Kind::Upsert;
    q.body_ = rowOrRows;
    q.upsert_ = std::move(options);
    return q;
}

QueryBuilder QueryBuilder::update(const QJsonObject& values) const
{
    QueryBuilder q = *this;
    q.kind_ = Kind::Update;
    q.body_ = values;
    return q;
}

QueryBuilder QueryBuilder::remove() const
{
    QueryBuilder q = *this;
    q.kind_ = Kind::Delete;
    return q;
}

QByteArray QueryBuilder::queryString() const
{
    QList<std::pair<QString, QString>> items;
    if (select_)
        items.append({QStringLiteral("select"), *select_});
    // The names are the union over all rows in order of first appearance: [{"a":1},{"a":2,"b":3}]
    // gives a and b. A single object skips this, as its own keys already say everything, and rows
    // without keys add no item.
    if ((kind_ == Kind::Insert || kind_ == Kind::Upsert) && body_.isArray()) {
        // A bulk body names its columns, so rows may leave some out.
        QStringList columns;
        for (const QJsonValue& row : body_.toArray())
            for (const QString& key : row.toObject().keys())
                if (!columns.contains(key))
                    columns << key;
        if (!columns.isEmpty())
            items.append({QStringLiteral("columns"), rest::quotedNames(columns)});
    }
    if (kind_ == Kind::Upsert && !upsert_.onConflict.isEmpty())
        items.append({QStringLiteral("on_conflict"), upsert_.onConflict});
    items << filters_;
    if (!order_.isEmpty())
        items.append({QStringLiteral("order"), order_.join(QLatin1Char(','))});
    for (const auto& [table, terms] : embeddedOrder_)
        items.append({table + QStringLiteral(".order"), terms});
    items << paging_;
    return rest::queryFromItems(items);
}

BackendRequest QueryBuilder::request(bool singular) const
{
    BackendRequest r;
    r.path = QStringLiteral("/rest/v1/") + QString::fromLatin1(rest::percentEncode(table_));
    r.query = queryString();
    QStringList prefer;
    switch (kind_) {
    case Kind::Select:
        r.method = "GET";
        // PostgREST takes the schema from Accept-Profile on reads and from Content-Profile on
        // writes, so each side sets its own header.
        r.headers.emplaceBack("Accept-Profile", "public");
        break;
    case Kind::Insert:
    case Kind::Upsert:
        r.method = "POST";
        // A plain insert states no resolution, so a row that clashes with a unique key is an error
        // there.
        if (kind_ == Kind::Upsert)
            prefer << (upsert_.ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates") : QStringLiteral("resolution=merge-duplicates"));
        break;
    case Kind::Update:
        r.method = "PATCH";
        break;
    case Kind::Delete:
        r.method = "DELETE";
        break;
    }
    if (kind_ != Kind::Select) {
        r.headers.emplaceBack("Content-Profile", "public");
        r.headers.emplaceBack("Content-Type", "application/json");
        prefer << (returning_ ? QStringLiteral("return=representation") : QStringLiteral("return=minimal"));
        // A body that was never set is null, which is neither object nor array, so a plain
        // remove() goes out with an empty body.
        if (body_.isObject())
            r.body = QJsonDocument(body_.toObject()).toJson(QJsonDocument::Compact);
        else if (body_.isArray())
            r.body = QJsonDocument(body_.toArray()).toJson(QJsonDocument::Compact);
    }
    if (!prefer.isEmpty())
        r.headers.emplaceBack("Prefer", prefer.join(QLatin1Char(',')).toUtf8());
    // The singular type asks for a bare object instead of an array of one, which is the shape
    // singleCopy() checks for.
    r.headers.emplaceBack("Accept", singular ? QByteArray("application/vnd.pgrst.object+json") : QByteArray("application/json"));
    return r;
}

QCoro::Task<HttpResponse> QueryBuilder::run(QueryBuilder query, BackendRequest request)
{
    HttpResponse response = co_await query.client_->send(std::move(request));
    if (!response.ok())
        throw BackendError::fromResponse(response);
    co_return response;
}

QJsonArray QueryBuilder::rowsOf(const HttpResponse& response)
{
    const QJsonValue rows = response.json();
    if (rows.isUndefined())
        return QJsonArray(); // a write that returned nothing
    // The status passed on is that of the answer, which may well be 200. The code invalid_response
    // tells this case apart, not the status.
    if (!rows.isArray())
        throw BackendError(response.status, QStringLiteral("invalid_response"), QStringLiteral("expected an array of rows"));
    return rows.toArray();
}

QCoro::Task<QJsonArray> QueryBuilder::executeCopy(QueryBuilder query)
{
    // The query is copied and not moved: the order in which arguments are evaluated is
    // unspecified, and request() still has to read it.
    const HttpResponse response = co_await run(query, query.request());
    co_return rowsOf(response);
}

QCoro::Task<QJsonObject> QueryBuilder::singleCopy(QueryBuilder query)
{
    const HttpResponse response = co_await run(query, query.request(true));
    const QJsonValue row = response.json();
    if (!row.isObject())
        throw BackendError(response.status, QStringLiteral("invalid_response"), QStringLiteral("expected one row"));
    co_return row.toObject();
}

QCoro::Task<std::optional<QJsonObject>> QueryBuilder::maybeSingleCopy(QueryBuilder query)
{
    // Asks for the plain array, because the singular form would turn zero rows into an error. The
    // server has then already answered with success, so a write that touched several rows stays
    // done although this throws.
    const QJsonArray rows = co_await executeCopy(query);
    if (rows.isEmpty())
        co_return std::nullopt;
    // Carries the same status and code as the server's own singular refusal, so callers can handle
    // single() and maybeSingle() alike.
    if (rows.size() > 1)
        throw BackendError(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                           QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json requires 1 row").arg(rows.size()));
    co_return rows.first().toObject();
}

QCoro::Task<qint64> QueryBuilder::countCopy(QueryBuilder query, CountMode mode)
{
    BackendRequest request = query.request();
    request.method = "HEAD";
    const char* count = mode == CountMode::Exact ? "count=exact" : mode == CountMode::Planned ? "count=planned" : "count=estimated";
    // For a select, request() has added no Prefer header, so this is the only one.
    request.headers.emplaceBack("Prefer", count);
    const HttpResponse response = co_await run(query, std::move(request));
    const QByteArray range = response.header("Content-Range");
    bool ok = false;
    const qint64 total = range.mid(range.indexOf('/') + 1).toLongLong(&ok);
    if (!ok)
        throw BackendError(response.status, QStringLiteral("invalid_response"), QStringLiteral("the answer carried no count"));
    co_return total;
}

// These members are not coroutines. They copy the builder into a static one, whose frame owns the
// copy, so a task can be stored and awaited after the temporary builder chain is gone.
QCoro::Task<QJsonArray> QueryBuilder::execute() const { return executeCopy(*this); }
QCoro::Task<HttpResponse> QueryBuilder::executeResponse() const { return run(*this, request()); }
QCoro::Task<QJsonObject> QueryBuilder::single() const { return singleCopy(*this); }
QCoro::Task<std::optional<QJsonObject>> QueryBuilder::maybeSingle() const { return maybeSingleCopy(*this); }
QCoro::Task<qint64> QueryBuilder::count(CountMode mode) const { return countCopy(*this, mode); }

} // namespace vantorel::backend
