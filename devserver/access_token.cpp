/*
 * Builds the claims of an access token as a plain JSON object from the given fields and the clock;
 * nothing is signed here.
 */
#include "devserver/access_token.h"

#include "devserver/jwt.h"

#include <QUuid>

namespace vantorel::devserver {

QJsonObject accessTokenClaims(const AccessTokenFields& f, const QString& issuer)
{
    // Read once so that iat, exp and the amr timestamp agree: with the default lifetime, exp is
    // exactly iat + 3600.
    const qint64 now = Jwt::now();
    // Two calls with an empty sessionId get different session ids, so a caller that wants a new
    // token for the same session has to pass its id.
    const QString session = f.sessionId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : f.sessionId;
    return QJsonObject{
        {QStringLiteral("iss"), issuer},
        {QStringLiteral("sub"), f.userId},
        {QStringLiteral("aud"), kTokenAudience},
        {QStringLiteral("exp"), now + f.lifetimeSeconds},
        {QStringLiteral("iat"), now},
        {QStringLiteral("email"), f.email},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"), f.appMetadata},
        {QStringLiteral("user_metadata"), f.userMetadata},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), f.amrMethod}, {QStringLiteral("timestamp"), now}}}},
        {QStringLiteral("session_id"), session},
        {QStringLiteral("is_anonymous"), false},
    };
}

} // namespace vantorel::devserver
