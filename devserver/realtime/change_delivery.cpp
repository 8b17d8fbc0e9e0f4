/*
 * Works out which joined channels get a captured row change and what each may see of it.
 * CapturedChange::load() reads the change, and a ChangeDelivery then answers questions about that
 * one change. evaluateFilters() and checkVisibility() are batch steps that fill the caches for
 * many channels at once; filterHolds(), allowed() and superseded() read those caches and ask the
 * database singly for what is missing. The batch steps therefore save round trips but are not
 * required for an answer. payload() finally cuts the row down to the columns the channel's role
 * may select.
 */
#include "devserver/realtime/change_delivery.h"

#include "core/json.h"
#include "core/log.h"
#include "devserver/database.h"

#include <QJsonArray>

namespace vantorel::devserver {

std::optional<CapturedChange> CapturedChange::load(PgConnection& sql, qint64 id)
{
    // The last column is a stamp of the table's shape: the xmin of its pg_class row, then those of
    // its pg_attribute rows in column order, such as "812:812,812,950". Altering the table or its
    // column grants rewrites such rows and so changes the stamp. If the table no longer exists the
    // subquery is NULL and the stamp is empty.
    const PgResult r = sql.exec(QStringLiteral(
        "SELECT schema_name, table_name, type, record::text, old_record::text, "
        "       to_char(commit_timestamp AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), "
        "       (SELECT c.xmin::text || ':' || (SELECT string_agg(a.xmin::text, ',' ORDER BY a.attnum) "
        "                                        FROM pg_attribute a WHERE a.attrelid = c.oid) "
        "          FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "         WHERE n.nspname = ch.schema_name AND c.relname = ch.table_name) "
        "FROM realtime.changes AS ch WHERE id = $1"),
        {QString::number(id)});
    if (r.rows() == 0)
        return std::nullopt;
    CapturedChange change;
    change.id = id;
    change.schema = r.text(0, 0);
    change.table = r.text(0, 1);
    change.type = r.text(0, 2);
    // A NULL leaves the field at its default instead of storing text that would have to be parsed
    // as JSON.
    if (!r.isNull(0, 3))
        change.record = r.bytes(0, 3);
    if (!r.isNull(0, 4))
        change.oldRecord = r.bytes(0, 4);
    change.commitTimestamp = r.text(0, 5);
    change.shapeStamp = r.text(0, 6);
    return change;
}

namespace {

// The comparison runs on the row rebuilt as the table's own type, so the
// filter value is cast to the column's type by PostgreSQL itself.
bool evaluate(PgConnection& sql, const TableShape& shape, const ChangeFilter& filter, const QByteArray& rowJson)
{
    // The column name is quoted and the value travels as $2, so neither can change the statement's
    // structure.
    const QString condition = filter.sqlCondition(QStringLiteral("r.") + quotedIdentifier(filter.column), QStringLiteral("$2"));
    // A comparison with NULL yields NULL; coalesce turns that into "no match".
    const PgResult r = sql.exec(QStringLiteral("SELECT coalesce(%1, false) FROM jsonb_populate_record(NULL::%2, $1::jsonb) AS r")
                                    .arg(condition, shape.qualifiedName()),
                                {QString::fromUtf8(rowJson), filter.value});
    return r.rows() == 1 && r.text(0, 0) == QLatin1String("t");
}

} // namespace

void checkFilter(PgConnection& sql, const QString& schema, const QString& table, const ChangeFilter& filter)
{
    // Checks table, column and value in this order, so that the subscriber gets the most specific
    // message.
    const TableShape shape = TableShape::load(sql, schema, table);
    if (!shape.exists())
        throw Error(QStringLiteral("relation \"%1.%2\" does not exist").arg(schema, table), QStringLiteral("filter"));
    if (!shape.column(filter.column))
        throw Error(QStringLiteral("column \"%1\" does not exist on \"%2.%3\"").arg(filter.column, schema, table), QStringLiteral("filter"));
    try {
        // Runs the filter on a row whose columns are all NULL. The answer is dropped; what counts
        // is the error PostgreSQL raises when the value does not fit, such as "abc" for an integer
        // column.
        evaluate(sql, shape, filter, "{}");
    } catch (const PgError& e) {
        throw Error(e.message(), QStringLiteral("filter"));
    }
}

// Use one object per change: the caches are keyed by filter or caller, not by change, so answers
// would be wrong for another one.
ChangeDelivery::ChangeDelivery(PgConnection& sql, CapturedChange change, const TableShape& shape)
    : sql_(sql), change_(std::move(change)), shape_(shape)
{
}

namespace {
// The control character keeps the parts apart; without it column "a" with operator "bc" and column
// "ab" with operator "c" would share a key.
QString filterKey(const ChangeFilter& filter) { return filter.column + QChar(0x1f) + filter.op + QChar(0x1f) + filter.value; }
} // namespace

bool ChangeDelivery::filtersApply() const
{
    // A deleted row is gone: whether a subscriber could have read it cannot be
    // checked, so a filter on its old values would answer for rows the
    // subscriber never saw (which binding matched would name the value).
    return change_.type != QLatin1String("DELETE");
}

// Gathers the distinct filters of all listening channels into one SELECT with one output column
// per filter.
void ChangeDelivery::evaluateFilters(const QList<const JoinedChannel*>& channels)
{
    if (!filtersApply())
        return;
    QStringList conditions;
    QStringList keys;
    // The row is $1, so the first filter value appended makes the size 2 and is referred to as $2.
    PgParams params{QString::fromUtf8(change_.record)};
    for (const JoinedChannel* channel : channels) {
        if (!channel->listening)
            continue;
        for (const ChangeBinding& binding : channel->bindings) {
            if (!binding.filter || !binding.covers(change_.schema, change_.table, change_.type))
                continue;
            const QString key = filterKey(*binding.filter);
            // Skips filters already in this statement or answered earlier; many channels often
            // carry the same one.
            if (keys.contains(key) || filterResults_.contains(key))
                continue;
            // A column missing from the table would fail the whole statement, so its filter is
            // settled as false here.
            if (!shape().column(binding.filter->column)) {
                filterResults_.insert(key, false);
                continue;
            }
            params.append(binding.filter->value);
            conditions.append(QStringLiteral("coalesce(%1, false)")
                                  .arg(binding.filter->sqlCondition(QStringLiteral("r.") + quotedIdentifier(binding.filter->column),
                                                                    QStringLiteral("$%1").arg(params.size()))));
            keys.append(key);
        }
    }
    if (conditions.isEmpty())
        return;
    try {
        // Both texts go in with one arg() call, so a "%2" inside a quoted column name is not taken
        // for a placeholder.
        const PgResult r = sql_.exec(QStringLiteral("SELECT %1 FROM jsonb_populate_record(NULL::%2, $1::jsonb) AS r")
                                         .arg(conditions.join(QStringLiteral(", ")), shape().qualifiedName()),
                                     params);
        // Output column i belongs to keys[i], because conditions and keys are appended together.
        for (qsizetype i = 0; i < keys.size(); ++i)
            filterResults_.insert(keys[i], r.rows() == 1 && r.text(0, int(i)) == QLatin1String("t"));
    } catch (const PgConnectionLost&) {
        // Must come before the PgError handler, which would otherwise swallow the lost connection.
        throw;
    } catch (const PgError&) {
        // One filter failed the statement: each is evaluated alone, as filterHolds does.
    }
}

bool ChangeDelivery::filterHolds(const ChangeFilter& filter)
{
    const QString key = filterKey(filter);
    // Usually answered by evaluateFilters(); the query below runs for filters that it left open.
    if (auto it = filterResults_.constFind(key); it != filterResults_.constEnd())
        return *it;
    bool holds = false;
    try {
        holds = shape().column(filter.column) && evaluate(sql_, shape(), filter, change_.record);
    } catch (const PgError& e) {
        vlog::warn("[Realtime] filter on ", change_.schema, ".", change_.table, " failed: ", e.message());
    }
    // A filter that PostgreSQL rejects is stored as not holding, so it is logged once and not
    // tried again for this change.
    filterResults_.insert(key, holds);
    return holds;
}

// Returns binding ids in binding order, each once; an empty list means the change does not concern
// this channel.
QList<qint64> ChangeDelivery::matchingIds(const JoinedChannel& channel)
{
    QList<qint64> ids;
    if (!channel.listening)
        return ids;
    for (const ChangeBinding& binding : channel.bindings) {
        if (!binding.covers(change_.schema, change_.table, change_.type))
            continue;
        // For a DELETE the filter is passed over, so a filtered binding matches every delete it
        // covers.
        if (binding.filter && filtersApply() && !filterHolds(*binding.filter))
            continue;
        if (!ids.contains(binding.id))
            ids.append(binding.id);
    }
    return ids;
}

QString ChangeDelivery::keyJoin(const QString& left, const QString& right)
{
    // A key of (org, id) with t and k gives t.org = k.org AND t.id = k.id, names quoted. Without a
    // primary key the text is empty and no valid condition, so callers test for that first.
    QStringList terms;
    for (const QString& column : shape().primaryKey())
        terms.append(QStringLiteral("%1.%3 = %2.%3").arg(left, right, quotedIdentifier(column)));
    return terms.join(QStringLiteral(" AND "));
}

bool ChangeDelivery::keySelectable(const QString& role) const
{
    const QStringList key = shape().primaryKey();
    if (key.isEmpty())
        return false; // nothing to check visibility by
    // The visibility query compares every key column under the caller's role, so one unreadable
    // column would make it fail.
    for (const QString& column : key)
        if (!shape().canSelect(role, column))
            return false;
    return true;
}

namespace {
// Channels with the same role and claims share one visibility answer.
QString contextKey(const RequestContext& context) { return context.role + QChar(0x1f) + json::stableText(context.claims); }
} // namespace

QString ChangeDelivery::visibilitySql()
{
    // Meant to run inside the caller's own transaction, where its grants and row policies decide.
    // It looks for the row as it is now, by the key of the captured record, so a row deleted since
    // then counts as not visible. ONLY leaves out rows of inheriting tables.
    return QStringLiteral("SELECT 1 FROM ONLY %1 AS t, jsonb_populate_record(NULL::%1, $1::jsonb) AS k WHERE %2 LIMIT 1")
        .arg(shape().qualifiedName(), keyJoin(QStringLiteral("t"), QStringLiteral("k")));
}

QString ChangeDelivery::supersededSql()
{
    // Looks for a later change to the same row, matched by the key the row had before that change:
    // if change 9 turns id 5 into 6, its old_record still holds 5 and supersedes change 7 on id 5.
    // Where old_record is NULL the new record supplies the key.
    return QStringLiteral("SELECT EXISTS (SELECT 1 FROM realtime.changes AS c, "
                          "  jsonb_populate_record(NULL::%1, coalesce(c.old_record, c.record)) AS o, "
                          "  jsonb_populate_record(NULL::%1, $4::jsonb) AS k "
                          "  WHERE c.id > $1 AND c.schema_name = $2 AND c.table_name = $3 AND %2)")
        .arg(shape().qualifiedName(), keyJoin(QStringLiteral("o"), QStringLiteral("k")));
}

PgParams ChangeDelivery::supersededParams() const
{
    // The order must match $1 to $4 in supersededSql().
    return {QString::number(change_.id), change_.schema, change_.table, QString::fromUtf8(change_.record)};
}

void ChangeDelivery::checkVisibility(const QList<const JoinedChannel*>& channels)
{
    if (change_.type == QLatin1String("DELETE") || shape().primaryKey().isEmpty())
        return; // nothing to look up: allowed() and superseded() answer from the shape
    // One read-only transaction per distinct caller, each rolled back, then the
    // superseded check: all in one pipeline.
    QList<PgStatement> statements;
    QStringList keys;
    const QString check = visibilitySql();
    for (const JoinedChannel* channel : channels) {
        const QString key = contextKey(channel->context);
        // A caller who cannot select the key gets no entry here; allowed() refuses it before it
        // looks at the cache.
        if (keys.contains(key) || visibility_.contains(key) || !keySelectable(channel->context.role))
            continue;
        try {
            statements += transactionOpening(channel->context, Access::ReadOnly);
        } catch (const PgError&) {
            visibility_.insert(key, false); // not a request role
            continue;
        }
        statements.append({check, {QString::fromUtf8(change_.record)}});
        // Ends each caller's transaction before the next opens, so that one caller's role and
        // claims do not carry over.
        statements.append({QStringLiteral("ROLLBACK"), {}});
        keys.append(key);
    }
    // Comes after the last ROLLBACK, so it runs outside every caller's transaction and no row
    // policy of theirs applies.
    statements.append({supersededSql(), supersededParams()});
    try {
        const QList<PgResult> results = sql_.pipeline(statements);
        // Each caller takes four results: two for the opening, then the check, then ROLLBACK.
        // Callers 0 and 1 are thus read at 2 and 6. The indexes rest on transactionOpening()
        // giving exactly two statements, so change both together.
        for (qsizetype i = 0; i < keys.size(); ++i)
            visibility_.insert(keys[i], results[4 * i + 2].rows() == 1);
        superseded_ = results.last().rows() == 1 && results.last().text(0, 0) == QLatin1String("t");
    } catch (const PgConnectionLost&) {
        throw;
    } catch (const PgError&) {
        // A policy failed for one caller: each is asked on its own, where a failure means "not visible".
        if (sql_.inTransaction())
            sql_.execScript(QStringLiteral("ROLLBACK"));
    }
}

bool ChangeDelivery::allowed(const JoinedChannel& channel)
{
    const QString& role = channel.context.role;
    // Applies to deletes too; a table without a primary key therefore gives false for every
    // channel.
    if (!keySelectable(role))
        return false;
    // The deleted row can no longer be looked up, so the right to select its key decides alone.
    if (change_.type == QLatin1String("DELETE"))
        return true;

    const QString cacheKey = contextKey(channel.context);
    if (auto it = visibility_.constFind(cacheKey); it != visibility_.constEnd())
        return *it;
    bool visible = false;
    try {
        Transaction tx(sql_, channel.context, Access::ReadOnly);
        visible = tx.exec(visibilitySql(), {QString::fromUtf8(change_.record)}).rows() == 1;
    } catch (const PgConnectionLost&) {
        // Passed on and not cached, or a broken connection would be remembered as "not visible".
        throw;
    } catch (const PgError& e) {
        vlog::debug("[Realtime] visibility check on ", change_.schema, ".", change_.table, " refused: ", e.message());
    }
    // Refusals are stored as well, so a policy that fails for a caller is not run again for the
    // next channel with the same context.
    visibility_.insert(cacheKey, visible);
    return visible;
}

bool ChangeDelivery::superseded()
{
    if (change_.type == QLatin1String("DELETE") || shape().primaryKey().isEmpty())
        return false;
    // The answer does not depend on the caller, so it is fetched at most once and serves every
    // channel.
    if (!superseded_) {
        const PgResult r = sql_.exec(supersededSql(), supersededParams());
        superseded_ = r.rows() == 1 && r.text(0, 0) == QLatin1String("t");
    }
    return *superseded_;
}

QJsonObject ChangeDelivery::visibleColumns(const QJsonObject& row, const QString& role)
{
    QJsonObject out;
    // Columns the role may not select are left out altogether, not sent as null.
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        if (shape().canSelect(role, it.key()))
            out.insert(it.key(), it.value());
    return out;
}

QJsonObject ChangeDelivery::keyOnly(const QJsonObject& row, const QString& role)
{
    QJsonObject out;
    // Goes through the key columns of the table and skips those missing from the row.
    for (const QString& column : shape().primaryKey())
        if (row.contains(column) && shape().canSelect(role, column))
            out.insert(column, row.value(column));
    return out;
}

QJsonObject ChangeDelivery::payload(const JoinedChannel& channel, const QList<qint64>& ids)
{
    const QString& role = channel.context.role;
    QJsonArray columns;
    for (const TableShape::Column& column : shape().columns())
        if (column.selectableBy.contains(role))
            columns.append(QJsonObject{{QStringLiteral("name"), column.name}, {QStringLiteral("type"), column.type}});

    QJsonObject data{{QStringLiteral("schema"), change_.schema},
                     {QStringLiteral("table"), change_.table},
                     {QStringLiteral("commit_timestamp"), change_.commitTimestamp},
                     {QStringLiteral("type"), change_.type},
                     {QStringLiteral("columns"), columns},
                     {QStringLiteral("errors"), QJsonValue::Null}};
    // An INSERT carries record, a DELETE old_record and an UPDATE both.
    if (change_.type != QLatin1String("DELETE"))
        data.insert(QStringLiteral("record"), visibleColumns(json::parseObject(change_.record), role));
    if (change_.type != QLatin1String("INSERT")) {
        const QJsonObject old = json::parseObject(change_.oldRecord);
        // The visibility check looked at the current row, not at the old version. With row
        // security on, the caller may have had no right to the old values, so only the key is
        // sent.
        data.insert(QStringLiteral("old_record"), shape().rowSecurity() ? keyOnly(old, role) : visibleColumns(old, role));
    }
    QJsonArray idList;
    for (qint64 id : ids)
        idList.append(id);
    // The ids tell the subscriber which of its bindings matched, e.g. {"ids": [3, 8], "data":
    // {...}}.
    return QJsonObject{{QStringLiteral("ids"), idList}, {QStringLiteral("data"), data}};
}

} // namespace vantorel::devserver
