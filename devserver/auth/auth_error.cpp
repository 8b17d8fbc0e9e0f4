/*
 * Builds the errors that stop an auth request and turns them into HTTP replies. The factories
 * choose status, code and text; reply() then writes them in the shape the request's API version
 * calls for. Details of a database failure never reach the text, only whether the database could
 * be reached.
 */
#include "devserver/auth/auth_error.h"

#include "devserver/pg_connection.h"

namespace vantorel::devserver {

AuthError::AuthError(int status, QString code, QString message, QJsonObject extra)
    : Error(std::move(message), std::move(code)), status_(status), extra_(std::move(extra))
{
}

HttpReply AuthError::reply(bool versioned) const
{
    // The extra fields go in first, so the inserts below replace an extra of the same name and the
    // protocol's own fields win.
    QJsonObject body = extra_;
    if (versioned) {
        body.insert(QStringLiteral("code"), code());
        body.insert(QStringLiteral("message"), message());
    } else {
        body.insert(QStringLiteral("code"), status_);
        body.insert(QStringLiteral("error_code"), code());
        body.insert(QStringLiteral("msg"), message());
    }
    HeaderPairs headers;
    headers.emplaceBack("x-sb-error-code", code().toUtf8());
    return HttpReply::json(status_, body, std::move(headers));
}

AuthError AuthError::validation(const QString& message)
{
    return AuthError(400, QStringLiteral("validation_failed"), message);
}

AuthError AuthError::unexpected()
{
    return AuthError(500, QStringLiteral("unexpected_failure"), QStringLiteral("Unexpected failure, please check server logs for more information"));
}

AuthError AuthError::fromPg(const PgError& error)
{
    if (error.databaseUnavailable())
        return AuthError(503, QStringLiteral("unexpected_failure"), QStringLiteral("The database is unavailable, please try again later"));
    return unexpected();
}

} // namespace vantorel::devserver
