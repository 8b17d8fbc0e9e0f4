#pragma once

#include "backend/http_response.h"
#include "backend/rest/condition.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <utility>

namespace vantorel::backend {

class BackendClient;

struct OrderOptions {
    bool ascending = true;
    std::optional<bool> nullsFirst; // unset: the server's default (nulls last ascending, first descending)
    QString referencedTable;        // order the rows of this embedded table instead
};

struct LimitOptions {
    QString referencedTable;
};

struct UpsertOptions {
    QString onConflict;            // "a,b": columns of a unique key; default the primary key
    bool ignoreDuplicates = false; // keep existing rows instead of updating them
};

enum class CountMode { Exact, Planned, Estimated };

// A REST request over one table or view, built by value:
//   co_await client.from("notes").select("id,title").eq("creator_id", uid)
//       .order("created_at", {.ascending = false}).limit(20).execute();
// Every call returns a changed copy; the terminal operations send it.
class QueryBuilder {
public:
    QueryBuilder(BackendClient* client, QString table);

    // Columns to return (select=). After insert/upsert/update/remove it asks
    // for the changed rows back (return=representation) shaped by these columns.
    QueryBuilder select(const QString& columns = QStringLiteral("*")) const;

    QueryBuilder eq(const QString& column, const FilterValue& value) const;
    QueryBuilder neq(const QString& column, const FilterValue& value) const;
    QueryBuilder gt(const QString& column, const FilterValue& value) const;
    QueryBuilder gte(const QString& column, const FilterValue& value) const;
    QueryBuilder lt(const QString& column, const FilterValue& value) const;
    QueryBuilder lte(const QString& column, const FilterValue& value) const;
    QueryBuilder like(const QString& column, const QString& pattern) const;
    QueryBuilder ilike(const QString& column, const QString& pattern) const;
    QueryBuilder is(const QString& column, IsValue value) const;
    QueryBuilder in(const QString& column, const QList<FilterValue>& values) const;
    QueryBuilder contains(const QString& column, const QStringList& elements) const;
    QueryBuilder contains(const QString& column, const QJsonValue& json) const;
    // Any condition, also negated ones and and/or groups.
    QueryBuilder where(const Condition& condition) const;
    // or=(…): at least one of the conditions holds.
    QueryBuilder orFilter(const QList<Condition>& conditions, const QString& referencedTable = {}) const;

    // Appends an order column (several calls order by several columns).
    QueryBuilder order(const QString& column, OrderOptions options = {}) const;
    QueryBuilder limit(qint64 count, LimitOptions options = {}) const;
    // Rows from..to, both included: offset=from&limit=to-from+1.
    QueryBuilder range(qint64 from, qint64 to, LimitOptions options = {}) const;

    QueryBuilder insert(const QJsonValue& rowOrRows) const;
    QueryBuilder upsert(const QJsonValue& rowOrRows, UpsertOptions options = {}) const;
    QueryBuilder update(const QJsonObject& values) const;
    QueryBuilder remove() const;

    // The rows (empty for a write that did not ask for them). Throws BackendError.
    QCoro::Task<QJsonArray> execute() const;
    // The successful answer with its body unread, for lists too long to build
    // as JSON values at once; rowsOf reads it as execute() does. Throws BackendError.
    QCoro::Task<HttpResponse> executeResponse() const;
    static QJsonArray rowsOf(const HttpResponse& response);
    // Exactly one row, as the server's singular answer: 0 or several rows throw
    // BackendError 406 PGRST116 (and a write is then rolled back).
    QCoro::Task<QJsonObject> single() const;
    // Zero or one row, decided here from the array: several rows throw PGRST116.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;
    // The number of matching rows without the rows (HEAD with a count).
    QCoro::Task<qint64> count(CountMode mode = CountMode::Exact) const;

    // The request as it goes out: query string (encoded), method, headers, body.
    BackendRequest request(bool singular = false) const;
    QByteArray queryString() const;

private:
    enum class Kind { Select, Insert, Upsert, Update, Delete };

    QueryBuilder withFilter(const QString& key, const QString& value) const;
    static QCoro::Task<HttpResponse> run(QueryBuilder query, BackendRequest request);
    static QCoro::Task<QJsonArray> executeCopy(QueryBuilder query);
    static QCoro::Task<QJsonObject> singleCopy(QueryBuilder query);
    static QCoro::Task<std::optional<QJsonObject>> maybeSingleCopy(QueryBuilder query);
    static QCoro::Task<qint64> countCopy(QueryBuilder query, CountMode mode);

    BackendClient* client_;
    QString table_;
    Kind kind_ = Kind::Select;
    std::optional<QString> select_;
    bool returning_ = false;
    QList<std::pair<QString, QString>> filters_;
    QStringList order_;                                // top level
    QList<std::pair<QString, QString>> embeddedOrder_; // (table, terms)
    QList<std::pair<QString, QString>> paging_;        // limit/offset items, in order
    QJsonValue body_;
    UpsertOptions upsert_;
};

} // namespace vantorel::backend
