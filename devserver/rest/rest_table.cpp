/*
 * Turns reads and writes on one relation into a single SQL statement and its HTTP reply. A handler
 * parses the query items, checks written columns against the cached relation, and lets a Planner
 * and SqlParams build the text and its values side by side before a pooled transaction opens in
 * the caller's context. Writes then pass through runWrite, which executes the mutation and counts
 * rows, and finishWrite, which commits or rolls back and picks the status. Both must agree on
 * singular calls: runWrite leaves those uncommitted so that finishWrite can still undo them.
 */
#include "devserver/rest/rest_call.h"
#include "devserver/rest/rest_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantorel::devserver::rest {

namespace {

QString tableName(const RelationInfo& r) { return QStringLiteral("\"public\".") + quoteIdent(r.name); }

// The alias _t0 is shared with the INSERT, UPDATE and DELETE texts below, so conditions planned
// against this source also fit those statements.
Source baseSource(const RelationInfo& r)
{
    return {r.name, r.columns, tableName(r) + QStringLiteral(" AS _t0")};
}

// The rows of a read statement built by Planner::readStatement.
struct ReadResult {
    // Stays empty when the statement returns NULL for the total, which is different from a total
    // of 0.
    std::optional<qint64> total;
    qint64 page = 0;
    QByteArray body;
};

// Expects one row with three columns: the total or NULL, the number of rows in the page, and the
// body as JSON text. A NULL body is sent as the JSON value null.
ReadResult readResult(const PgResult& r)
{
    ReadResult out;
    if (!r.isNull(0, 0))
        out.total = r.text(0, 0).toLongLong();
    out.page = r.text(0, 1).toLongLong();
    out.body = r.isNull(0, 2) ? QByteArray("null") : r.bytes(0, 2);
    return out;
}

// The body of a write as an array of objects: one object is one row.
QJsonArray bodyRows(const RestCall& call)
{
    const QJsonValue body = call.jsonBody();
    // A body of {"a":1} becomes [{"a":1}], an empty array stays empty and means no rows, and [1]
    // is refused below with 400.
    QJsonArray rows = body.isArray() ? body.toArray() : QJsonArray{body};
    for (const QJsonValue& row : rows)
        if (!row.isObject())
            throw RestError(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
    return rows;
}

// The columns a write sets: columns= when given, else every key of the body in first-seen order.
QStringList writeColumns(const Query& query, const QJsonArray& rows, const RelationInfo& relation)
{
    // Without columns=, the rows {"b":1} and {"a":2,"b":3} give b, a. With columns=, body keys
    // outside the list are neither checked nor written.
    QStringList columns;
    if (query.columns) {
        columns = *query.columns;
    } else {
        for (const QJsonValue& row : rows)
            for (const QString& key : row.toObject().keys())
                if (!columns.contains(key))
                    columns << key;
    }
    // These names become part of the SQL text, so a name the relation lacks stops here, before a
    // statement is built.
    for (const QString& c : columns)
        if (!relation.column(c))
            throw RestError::bodyColumnNotFound(relation.name, c);
    return columns;
}

// The prefix is put in front of the quoted name as it is. An empty list gives an empty string,
// which would not be valid where the callers use it, so they handle that case first.
QString quotedList(const QStringList& names, const QString& prefix = {})
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << prefix + quoteIdent(n);
    return quoted.join(QStringLiteral(", "));
}

// VALUES rows for Prefer: missing=default: a key the row has is read from the
// row as the column's type; a key it leaves out is DEFAULT, so the column's
// default applies (a NOT NULL column with a default no longer fails).
QString valuesWithDefaults(const QString& table, const QStringList& columns, const QJsonArray& rows, SqlParams& params)
{
    // With columns a and b, the rows {"a":1} and {"b":2} give a tuple of a's value and DEFAULT,
    // then one of DEFAULT and b's value. A key present with null counts as given, so it writes
    // NULL and not the default. This has to be a VALUES list, since PostgreSQL does not accept
    // DEFAULT in a SELECT.
    QStringList tuples;
    tuples.reserve(rows.size());
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        // The row is bound once and its placeholder is repeated in the tuple's cells, so the
        // number of parameters grows with the rows and not with rows times columns.
        const QString record = QStringLiteral("json_populate_record(NULL::%1, %2::json)").arg(table, params.add(QString::fromUtf8(QJsonDocument(row).toJson(QJsonDocument::Compact))));
        QStringList cells;
        for (const QString& c : columns)
            cells << (row.contains(c) ? QStringLiteral("(%1).%2").arg(record, quoteIdent(c)) : QStringLiteral("DEFAULT"));
        tuples << QLatin1Char('(') + cells.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return tuples.join(QStringLiteral(", "));
}

QString compact(const QJsonArray& rows) { return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)); }

// Runs a mutation: with return=representation it is wrapped so the changed rows
// come back shaped by select=; otherwise it runs bare (no RETURNING, so rows the
// caller may write but not read do not fail the write).
struct WriteOutcome {
    // Counts the rows the mutation changed, even when conditions of the projection keep some of
    // them out of body.
    qint64 affected = 0;
    QByteArray body;
};

QCoro::Task<WriteOutcome> runWrite(RestCall& call, PooledTransaction& tx, const RelationInfo& relation, Planner& planner,
                                   SqlParams& params, QString mutation)
{
    WriteOutcome out;
    // A singular write may still be rolled back by finishWrite; any other commits with its statement.
    const auto run = [&](const QString& sql) {
        if (call.singular())
            return tx.exec(sql, params.values());
        return tx.execAndCommit(sql, params.values());
    };
    if (call.prefer.returning != Preferences::Return::Representation) {
        out.affected = (co_await run(mutation)).affectedRows();
        co_return out;
    }
    // The representation is read from the _mut result and not from the table, because a
    // data-modifying WITH and its outer SELECT share one snapshot and the table would still show
    // the old rows.
    Source mutated{relation.name, relation.columns, QStringLiteral("_mut AS _t0")};
    const Planner::Projection p = planner.projectTop(mutated);
    const QStringList used = planner.usedColumns(mutated);
    // RETURNING needs at least one expression, hence the NULL stand-by when no column is used. The
    // _t0 prefix is required for UPDATE, where _b has columns of the same names and a bare name
    // would be ambiguous.
    const QString returning = used.isEmpty() ? QStringLiteral("NULL AS _none") : quotedList(used, QStringLiteral("_t0."));
    const QString where = p.conditions.isEmpty() ? QStringLiteral("TRUE") : p.conditions.join(QStringLiteral(" AND "));
    // json_agg over no rows is NULL. The list form turns that into [], while the singular form
    // leaves it NULL and it becomes the JSON value null further down.
    const QString body = call.singular() ? QStringLiteral("(SELECT json_agg(_src.*)->0 FROM _src)::text")
                                         : QStringLiteral("coalesce((SELECT json_agg(_src.*) FROM _src), '[]')::text");
    // The seven texts go into one arg call, which replaces the markers in a single pass. Chained
    // calls would also replace a %1 that happens to stand inside an identifier of the mutation.
    const QString sql = QStringLiteral("WITH _mut AS (%1 RETURNING %2), _src AS (SELECT %3 FROM %4 %5 WHERE %6) "
                                       "SELECT (SELECT count(*) FROM _mut), %7")
                            .arg(mutation, returning, p.exprs.join(QStringLiteral(", ")), mutated.from,
                                 p.joins.join(QLatin1Char(' ')), where, body);
    // run reads params.values() at this point, so parameters added while the projection was
    // planned are included.
    const PgResult r = co_await run(sql);
    out.affected = r.text(0, 0).toLongLong();
    out.body = r.isNull(0, 1) ? QByteArray("null") : r.bytes(0, 1);
    co_return out;
}

// Status, body and Content-Range of a finished write; a singular write of other
// than one row is rolled back.
QCoro::Task<HttpReply> finishWrite(RestCall& call, PooledTransaction& tx, WriteOutcome out, int representationStatus,
                                   int minimalStatus, bool rangeFromZero)
{
    // This also covers writes that ran no statement: a singular insert of an empty array has 0
    // affected rows and is answered as not singular.
    if (call.singular() && out.affected != 1) {
        co_await tx.rollback();
        co_return RestCall::notSingular(out.affected);
    }
    co_await tx.commit();
    const std::optional<qint64> total = call.prefer.count ? std::optional<qint64>(out.affected) : std::nullopt;
    // An update of 3 rows passes 0 and 2. Inserts and deletes pass 1 and 0, a lower bound above
    // the upper one, which stands for no range; an update that matched nothing passes 0 and -1,
    // which is empty in the same way.
    const QByteArray range = rangeFromZero ? contentRange(0, out.affected - 1, total) : contentRange(1, 0, total);
    if (call.prefer.returning == Preferences::Return::Representation)
        co_return call.rowsReply(representationStatus, out.body, range);
    HttpReply reply = call.rowsReply(minimalStatus, QByteArray(), range);
    // No body is sent here, so the content type that goes with a rows reply is taken off again.
    reply.headers.removeIf([](const auto& h) { return h.first == "Content-Type"; });
    co_return reply;
}

} // namespace

QCoro::Task<HttpReply> readRelation(RestCall& call, const RelationInfo& relation)
{
    Query query = parseQuery(call.items);
    // The header is applied before the Planner is built, so the statement and the offset read back
    // below come from the same query.
    applyRangeHeader(call.http, query);
    SqlParams params;
    Planner planner(call.schema, call.types, params, query);
    const Source source = baseSource(relation);
    const QString sql = planner.readStatement(source, call.prefer.count, call.singular());

    // The transaction is opened after planning, so a query refused by the parser or planner does
    // not take one.
    auto tx = call.database.beginPooled(call.context, Access::ReadOnly);
    // Reading changes nothing, so the commit travels with the statement.
    const ReadResult r = readResult(co_await tx->execAndCommit(sql, params.values()));
    // The empty key stands for the requested relation itself. With offset 20 and 5 rows in the
    // page the range is 20 to 24; an empty page gives 20 to 19.
    const qint64 lower = query.levels.value(QString()).offset.value_or(0);
    const qint64 upper = lower + r.page - 1;
    if (call.singular() && r.page != 1)
        co_return RestCall::notSingular(r.page);
    const int status = rangeStatus(lower, upper, r.total);
    if (status == 416)
        co_return RestError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                         QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(lower).arg(*r.total))
            .reply();
    co_return call.rowsReply(status, r.body, contentRange(lower, upper, r.total));
}

// Builds the INSERT, adds the conflict clause asked for by Prefer, and answers 201 with or without
// a body. Names are checked before the transaction opens, so an unknown column costs no database
// work.
QCoro::Task<HttpReply> insertRows(RestCall& call, const RelationInfo& relation)
{
    const Query query = parseQuery(call.items);
    const QJsonArray rows = bodyRows(call);
    const QStringList columns = writeColumns(query, rows, relation);
    SqlParams params;
    Planner planner(call.schema, call.types, params, query);

    const QString table = tableName(relation);
    QString mutation;
    // The SELECT without columns yields one empty row per body element, so [{},{}] inserts two
    // rows made of defaults. In the last form the whole body is one parameter, and a key missing
    // from a row is written as NULL.
    if (columns.isEmpty()) // every column takes its default
        mutation = QStringLiteral("INSERT INTO %1 AS _t0 SELECT FROM json_array_elements(%2::json)").arg(table, params.add(compact(rows)));
    else if (call.prefer.missingDefault && !rows.isEmpty())
        mutation = QStringLiteral("INSERT INTO %1 AS _t0 (%2) VALUES %3").arg(table, quotedList(columns), valuesWithDefaults(table, columns, rows, params));
    else
        mutation = QStringLiteral("INSERT INTO %1 AS _t0 (%2) SELECT %2 FROM json_populate_recordset(NULL::%1, %3::json)")
                       .arg(table, quotedList(columns), params.add(compact(rows)));

    if (call.prefer.resolution != Preferences::Resolution::None) {
        // An explicit on_conflict list replaces the primary key. If both are empty the clause
        // carries no target, and DO NOTHING then applies to a conflict on any unique constraint.
        const QStringList target = query.onConflict.isEmpty() ? relation.primaryKey : query.onConflict;
        for (const QString& c : target)
            if (!relation.column(c))
                throw RestError::columnNotFound(relation.name, c);
        const QString onTarget = target.isEmpty() ? QString() : QStringLiteral("(%1) ").arg(quotedList(target));
        // Without columns there is nothing to put into SET, so a merge falls back to DO NOTHING.
        // Skipped rows are not returned by RETURNING and do not count as affected.
        if (call.prefer.resolution == Preferences::Resolution::IgnoreDuplicates || columns.isEmpty()) {
            mutation += QStringLiteral(" ON CONFLICT %1DO NOTHING").arg(onTarget);
        } else {
            QStringList sets;
            // EXCLUDED is the row that was proposed for insertion. Columns the request did not
            // write keep their stored values in the existing row.
            for (const QString& c : columns)
                sets << QStringLiteral("%1 = EXCLUDED.%1").arg(quoteIdent(c));
            mutation += QStringLiteral(" ON CONFLICT %1DO UPDATE SET %2").arg(onTarget, sets.join(QStringLiteral(", ")));
        }
    }

    // Nothing to insert: answer without a statement (an empty bulk insert is not an error).
    auto tx = call.database.beginPooled(call.context, Access::ReadWrite);
    WriteOutcome out;
    // affected stays 0 here, and finishWrite still runs so that a singular call is refused and the
    // transaction is closed.
    if (rows.isEmpty()) {
        if (call.prefer.returning == Preferences::Return::Representation)
            out.body = call.singular() ? QByteArray("null") : QByteArray("[]");
    } else {
        out = co_await runWrite(call, *tx, relation, planner, params, mutation);
    }
    co_return co_await finishWrite(call, *tx, out, 201, 201, false);
}

// Applies one JSON object to the rows that match the filters. An array is refused even with a
// single element, unlike in insertRows.
QCoro::Task<HttpReply> updateRows(RestCall& call, const RelationInfo& relation)
{
    const Query query = parseQuery(call.items);
    const QJsonValue body = call.jsonBody();
    if (!body.isObject())
        throw RestError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    const QStringList columns = writeColumns(query, QJsonArray{body}, relation);
    SqlParams params;
    Planner planner(call.schema, call.types, params, query);
    const Source source = baseSource(relation);
    planner.topOrderAndPage(source, false);

    auto tx = call.database.beginPooled(call.context, Access::ReadWrite);
    WriteOutcome out;
    // A body of {} has no columns, and UPDATE needs at least one assignment, so the reply reports
    // no changed rows without running a statement.
    if (columns.isEmpty()) { // nothing to set
        if (call.prefer.returning == Preferences::Return::Representation)
            out.body = QByteArray("[]");
        co_return co_await finishWrite(call, *tx, out, 200, 204, true);
    }
    QStringList sets;
    for (const QString& c : columns)
        sets << QStringLiteral("%1 = _b.%1").arg(quoteIdent(c));
    const QString bodyParam = params.add(QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)));
    // json_populate_record turns the body into one row with the table's column types, so the
    // joined _b adds no extra rows and its values need no casts. A column named in columns= but
    // missing from the body is set to NULL.
    const QString mutation = QStringLiteral("UPDATE %1 AS _t0 SET %2 FROM json_populate_record(NULL::%1, %3::json) AS _b WHERE %4")
                                 .arg(tableName(relation), sets.join(QStringLiteral(", ")), bodyParam, planner.topWhere(source));
    out = co_await runWrite(call, *tx, relation, planner, params, mutation);
    co_return co_await finishWrite(call, *tx, out, 200, 204, true);
}

// Needs no body, just the filters. With return=representation the reply holds the deleted rows as
// RETURNING delivered them.
QCoro::Task<HttpReply> deleteRows(RestCall& call, const RelationInfo& relation)
{
    const Query query = parseQuery(call.items);
    SqlParams params;
    Planner planner(call.schema, call.types, params, query);
    const Source source = baseSource(relation);
    planner.topOrderAndPage(source, false);
    const QString mutation = QStringLiteral("DELETE FROM %1 AS _t0 WHERE %2").arg(tableName(relation), planner.topWhere(source));
    auto tx = call.database.beginPooled(call.context, Access::ReadWrite);
    const WriteOutcome out = co_await runWrite(call, *tx, relation, planner, params, mutation);
    co_return co_await finishWrite(call, *tx, out, 200, 204, false);
}

} // namespace vantorel::devserver::rest
