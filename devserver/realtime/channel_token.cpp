/*
 * Turns a channel's access token into the role and claims of a request context, or throws an Error
 * whose text is the refusal. verify judges the token first; only the claims it returns are then
 * checked for a role and an expiry, and the role must be a request role.
 */
#include "devserver/realtime/channel_token.h"

#include "core/error.h"
#include "devserver/jwt.h"

#include <QJsonDocument>

namespace vantorel::devserver {

namespace {

// For the wording of a refusal only; the claims used are those verify() returns.
qint64 unverifiedExp(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return 0;
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(payload).object().value(QStringLiteral("exp")).toInteger();
}

Error refusal(const QString& reason) { return Error(reason, QStringLiteral("realtime")); }

} // namespace

RequestContext channelContext(const Jwt& jwt, const QString& token)
{
    QJsonObject claims;
    try {
        claims = jwt.verify(token);
    } catch (const JwtError& e) {
        switch (e.reason()) {
        case JwtError::Reason::Expired:
            // verify threw and returned no claims, so exp is read from the token itself. With exp
            // 1000 and the clock at 1012 the text says 12; qMax keeps it from going below 0.
            throw refusal(QStringLiteral("InvalidJWTExpiration: Token has expired %1 seconds ago")
                              .arg(qMax<qint64>(0, Jwt::now() - unverifiedExp(token))));
        case JwtError::Reason::Malformed:
            throw refusal(QStringLiteral("MalformedJWT: The token provided is not a valid JWT"));
        default:
            throw refusal(QStringLiteral("InvalidJWTToken: ") + e.message());
        }
    }
    // JSON numbers read as doubles, so a whole-number exp passes and one sent as a string is
    // refused.
    if (!claims.value(QStringLiteral("role")).isString() || !claims.value(QStringLiteral("exp")).isDouble())
        throw refusal(QStringLiteral("InvalidJWTToken: Fields `role` and `exp` are required in JWT"));
    RequestContext context;
    context.role = claims.value(QStringLiteral("role")).toString();
    if (!Database::isRequestRole(context.role))
        throw refusal(QStringLiteral("InvalidJWTToken: role \"%1\" is not allowed").arg(context.role));
    context.claims = claims;
    context.method = "GET";
    context.path = QStringLiteral("/realtime/v1/websocket");
    return context;
}

} // namespace vantorel::devserver
