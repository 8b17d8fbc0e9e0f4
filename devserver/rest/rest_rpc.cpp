/*
 * Calls a function of the public schema for a REST request. It gathers the arguments, picks the
 * one overload that fits them, and builds a single SELECT in which the argument values travel as
 * one parameter. Functions returning a set of rows go through the same Planner as table reads, so
 * the leftover query items can filter, order and page them; the others return one JSON text or
 * nothing. Failures to choose an overload are thrown before a transaction is begun.
 */
#include "devserver/rest/rest_call.h"
#include "devserver/rest/rest_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vantorel::devserver::rest {

namespace {

QStringList argNames(const FunctionInfo& f)
{
    QStringList names;
    for (const FunctionArg& a : f.args)
        names << a.name;
    return names;
}

// The names must match in both directions: for f(a, b default 1) the set {a} fits, {} lacks a, and
// {a, c} has a name too many.
bool accepts(const FunctionInfo& f, const QStringList& given)
{
    const QStringList names = argNames(f);
    for (const QString& g : given)
        if (!names.contains(g))
            return false;
    for (const FunctionArg& a : f.args)
        if (!a.hasDefault && !given.contains(a.name))
            return false;
    return true;
}

RestError notFound(const QString& name, const QStringList& given)
{
    QStringList sorted = given;
    sorted.sort();
    const QString list = sorted.join(QStringLiteral(", "));
    return RestError(404, QStringLiteral("PGRST202"),
                     QStringLiteral("Could not find the function public.%1(%2) in the schema cache").arg(name, list),
                     QStringLiteral("Searched for the function public.%1%2 or with a single unnamed json/jsonb parameter, but no matches were found in the schema cache.")
                         .arg(name, sorted.isEmpty() ? QStringLiteral(" without parameters") : QStringLiteral(" with parameters ") + list))
        .markSchemaMiss();
}

} // namespace

QCoro::Task<HttpReply> callFunction(RestCall& call, const QString& name)
{
    const QList<const FunctionInfo*> overloads = call.schema.functions(name);
    const bool viaQuery = call.method == "GET" || call.method == "HEAD";

    // Arguments: the JSON body of a POST, or the query items named like an argument of a GET.
    QJsonObject args;
    QJsonValue wholeBody;
    QueryItems rest;
    if (viaQuery) {
        // Names are pooled over all overloads, before one is chosen, so an item named like an
        // argument of one of them is never treated as a filter.
        QSet<QString> known;
        for (const FunctionInfo* f : overloads)
            for (const FunctionArg& a : f->args)
                if (!a.name.isEmpty())
                    known.insert(a.name);
        for (const auto& item : call.items) {
            if (known.contains(item.first))
                args.insert(item.first, item.second);
            else
                rest.append(item);
        }
    } else {
        // With a body the query string holds no arguments, so its items are all left for shaping
        // the result.
        rest = call.items;
        if (!call.http.body().trimmed().isEmpty()) {
            wholeBody = call.jsonBody();
            if (wholeBody.isObject())
                args = wholeBody.toObject();
        } else {
            // An empty body counts as an object without keys, so functions whose arguments all
            // have defaults can still match by name.
            wholeBody = QJsonObject();
        }
    }

    const QStringList given = args.keys();
    // An array or a scalar has no argument names, so such a body can only go to a function that
    // takes the whole body.
    const bool namedArgs = viaQuery || wholeBody.isObject();
    QList<const FunctionInfo*> candidates;
    const FunctionInfo* wholeBodyCandidate = nullptr;
    for (const FunctionInfo* f : overloads) {
        if (f->takesWholeBody())
            wholeBodyCandidate = viaQuery ? wholeBodyCandidate : f;
        else if (namedArgs && accepts(*f, given))
            candidates.append(f);
    }
    // Defaults can make two overloads fit: {a} matches both f(a) and f(a, b default 1), and
    // nothing ranks one above the other.
    if (candidates.size() > 1)
        throw RestError(300, QStringLiteral("PGRST203"),
                        QStringLiteral("Could not choose the best candidate function between overloads of public.%1").arg(name),
                        QJsonValue::Null,
                        QStringLiteral("Try renaming the parameters or the function itself in the database so function overloading can be resolved"));
    // A match by name wins over a function that takes the whole body, which is only the fallback.
    const FunctionInfo* chosen = candidates.isEmpty() ? wholeBodyCandidate : candidates.first();
    if (!chosen)
        throw notFound(name, given);

    SqlParams params;
    const QString fn = QStringLiteral("\"public\".") + quoteIdent(chosen->name);
    QString invocation;
    QString from; // json_to_record(...) AS _a(...) that carries the named arguments
    if (chosen->takesWholeBody()) {
        // Passes the text of the request itself, not JSON written out again from the parsed value.
        const QByteArray body = call.http.body().trimmed();
        invocation = QStringLiteral("%1(%2::%3)").arg(fn, params.add(body.isEmpty() ? QStringLiteral("{}") : QString::fromUtf8(body)),
                                                 chosen->args[0].type);
    } else {
        QStringList columns, named;
        for (const FunctionArg& a : chosen->args) {
            // The argument must be missing from both lists: naming it in the call would pass NULL
            // from json_to_record instead of using the default. For add(a int, b int default 1)
            // and {"a":2} the call is add(a := _a.a) over _a(a int).
            if (!args.contains(a.name))
                continue; // left to its default
            columns << QStringLiteral("%1 %2").arg(quoteIdent(a.name), a.type);
            named << QStringLiteral("%1 := _a.%1").arg(quoteIdent(a.name));
        }
        invocation = QStringLiteral("%1(%2)").arg(fn, named.join(QStringLiteral(", ")));
        if (!columns.isEmpty())
            from = QStringLiteral("json_to_record(%1::json) AS _a(%2)")
                       .arg(params.add(QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))), columns.join(QStringLiteral(", ")));
    }

    const Access access = viaQuery ? Access::ReadOnly : Access::ReadWrite;

    if (chosen->returnsSet && chosen->returnsRows()) {
        // Rows: shaped, filtered, ordered and counted like a table read.
        Query query = parseQuery(rest);
        // Applied before the planner receives the query; the offset is read from the same query
        // again for Content-Range.
        applyRangeHeader(call.http, query);
        Planner planner(call.schema, call.types, params, query);
        // The function runs once, into _rows; counting and paging read that.
        const QString rows = QStringLiteral("_rows AS MATERIALIZED (SELECT _t0.* FROM %1%2 AS _t0)")
                                 .arg(from.isEmpty() ? QString() : from + QStringLiteral(" CROSS JOIN LATERAL "), invocation);
        const Source source{chosen->returnRelation.isEmpty() ? chosen->name : chosen->returnRelation, chosen->outColumns,
                            QStringLiteral("_rows AS _t0")};
        const QString sql = planner.readStatement(source, call.prefer.count, call.singular(), rows);
        auto tx = call.database.beginPooled(call.context, access);
        // A singular call that may write is rolled back unless it returned one row.
        const bool mayRollBack = call.singular() && access == Access::ReadWrite;
        PgResult r;
        // execAndCommit() would make the writes permanent before the row count is known, so a
        // singular call that may write only executes here.
        if (mayRollBack)
            r = co_await tx->exec(sql, params.values());
        else
            r = co_await tx->execAndCommit(sql, params.values());
        // The single result row holds the total, the number of rows on this page and the JSON
        // body. The total is null when no count is available.
        const std::optional<qint64> total = r.isNull(0, 0) ? std::nullopt : std::optional<qint64>(r.text(0, 0).toLongLong());
        const qint64 pageRows = r.text(0, 1).toLongLong();
        // Offset 20 with 5 rows gives the bounds 20 and 24; an empty page gives 20 and 19, which
        // contentRange writes as "*".
        const qint64 lower = query.levels.value(QString()).offset.value_or(0);
        if (call.singular() && pageRows != 1)
            co_return RestCall::notSingular(pageRows);
        // For the exec() path this is what keeps the function's writes; the return above leaves
        // without reaching it.
        co_await tx->commit();
        co_return call.rowsReply(rangeStatus(lower, lower + pageRows - 1, total), r.isNull(0, 2) ? QByteArray("null") : r.bytes(0, 2),
                              contentRange(lower, lower + pageRows - 1, total));
    }

    // A function without arguments has no json_to_record source, so the FROM clause is dropped
    // altogether.
    const QString tail = from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from;
    QString sql;
    if (chosen->returnsVoid)
        sql = QStringLiteral("SELECT %1%2").arg(invocation, tail);
    else if (chosen->returnsSet) // a set of scalars
        sql = QStringLiteral("SELECT coalesce(json_agg(_t0), '[]')::text FROM %1%2 AS _t0")
                  .arg(from.isEmpty() ? QString() : from + QStringLiteral(" CROSS JOIN LATERAL "), invocation);
    else
        sql = QStringLiteral("SELECT to_json(%1)::text%2").arg(invocation, tail);

    auto tx = call.database.beginPooled(call.context, access);
    const PgResult r = co_await tx->execAndCommit(sql, params.values());
    if (chosen->returnsVoid)
        co_return HttpReply::empty(204);
    // A function that returns NULL makes to_json give NULL too, which is answered as the JSON
    // value null.
    const QByteArray body = r.rows() == 0 || r.isNull(0, 0) ? QByteArray("null") : r.bytes(0, 0);
    co_return call.rowsReply(200, body, QByteArray());
}

} // namespace vantorel::devserver::rest
