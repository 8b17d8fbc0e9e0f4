/*
 * Turns failures into the JSON error replies of the REST interface, with code, message, details
 * and hint. Database errors enter through fromPg, which picks the HTTP status from the SQLSTATE
 * and the caller's role; the other factories cover errors found before any SQL runs. Those for
 * unknown tables and columns are also marked as schema misses.
 */
#include "devserver/rest/rest_error.h"

#include "devserver/pg_connection.h"

#include <QJsonObject>

namespace vantorel::devserver {

RestError::RestError(int status, QString code, QString message, QJsonValue details, QJsonValue hint)
    : Error(std::move(message), std::move(code)), status_(status), details_(std::move(details)), hint_(std::move(hint))
{
}

HttpReply RestError::reply() const
{
    HeaderPairs headers;
    if (status_ == 401)
        headers.emplaceBack("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + message().toUtf8() + "\"");
    return HttpReply::json(status_,
                           QJsonObject{{QStringLiteral("code"), code()},
                                       {QStringLiteral("message"), message()},
                                       {QStringLiteral("details"), details_},
                                       {QStringLiteral("hint"), hint_}},
                           headers);
}

// Exact codes are tested before their two-character class, because they are exceptions to it:
// 25006 gives 405 while the rest of class 25 gives 500, and P0001 gives 400 while class P0 gives
// 500. Anything unlisted, such as 22P02, ends as 400.
int RestError::statusForSqlState(const QString& s, const QString& role)
{
    if (s == QLatin1String("23503") || s == QLatin1String("23505"))
        return 409;
    // Lack of privilege is 401 for the anonymous role, which may succeed after signing in, and 403
    // for a role that is already known.
    if (s == QLatin1String("42501"))
        return role == QLatin1String("anon") ? 401 : 403;
    if (s == QLatin1String("42883") || s == QLatin1String("42P01"))
        return 404;
    if (s == QLatin1String("25006"))
        return 405;
    if (s == QLatin1String("P0001"))
        return 400;
    // PT404 gives 404. PT999 is outside the accepted range and falls through to the final 400.
    if (s.startsWith(QLatin1String("PT")) && s.size() == 5) { // RAISE … USING ERRCODE 'PT404' picks the status
        bool ok = false;
        const int status = s.mid(2).toInt(&ok);
        if (ok && status >= 100 && status <= 599)
            return status;
    }
    const QString c = s.left(2);
    if (c == QLatin1String("08") || c == QLatin1String("53"))
        return 503;
    if (c == QLatin1String("28") || c == QLatin1String("0L") || c == QLatin1String("0P"))
        return 403;
    if (c == QLatin1String("54"))
        return 413;
    static const QStringList serverClasses = {QStringLiteral("09"), QStringLiteral("25"), QStringLiteral("2D"),
                                              QStringLiteral("38"), QStringLiteral("39"), QStringLiteral("3B"),
                                              QStringLiteral("40"), QStringLiteral("55"), QStringLiteral("57"),
                                              QStringLiteral("58"), QStringLiteral("F0"), QStringLiteral("HV"),
                                              QStringLiteral("P0"), QStringLiteral("XX")};
    if (serverClasses.contains(c) || s == QLatin1String("42P17"))
        return 500;
    return 400;
}

RestError RestError::fromPg(const PgError& e, const QString& role)
{
    // Fields the database left empty are sent as JSON null instead of an empty string.
    const auto orNull = [](const QString& text) { return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text); };
    return RestError(statusForSqlState(e.sqlState(), role), e.sqlState(), e.message(), orNull(e.detail()), orNull(e.hint()));
}

RestError RestError::parse(const QString& message, const QString& details)
{
    return RestError(400, QStringLiteral("PGRST100"), message, details.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(details));
}

RestError RestError::tableNotFound(const QString& table)
{
    return RestError(404, QStringLiteral("PGRST205"),
                     QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table))
        .markSchemaMiss();
}

// Uses PostgreSQL's own code for an undefined column, so a name refused by the planner looks the
// same as one refused by the database.
RestError RestError::columnNotFound(const QString& relation, const QString& column)
{
    return RestError(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(relation, column))
        .markSchemaMiss();
}

// Takes the relation first, like columnNotFound, although the message names the column first.
RestError RestError::bodyColumnNotFound(const QString& relation, const QString& column)
{
    return RestError(400, QStringLiteral("PGRST204"),
                     QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(column, relation))
        .markSchemaMiss();
}

} // namespace vantorel::devserver
