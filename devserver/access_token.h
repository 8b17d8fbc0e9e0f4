#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace vantorel::devserver {

// The facts an access token states about a signed-in user.
struct AccessTokenFields {
    QString userId;
    QString email;
    QJsonObject userMetadata;
    QJsonObject appMetadata = {{QStringLiteral("provider"), QStringLiteral("email")},
                               {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}};
    QString sessionId;                          // empty: a new random id
    QString amrMethod = QStringLiteral("password");
    qint64 lifetimeSeconds = 3600;
};

// The claims of a user's access token: iss, sub, aud "authenticated", exp, iat,
// email, phone, app_metadata, user_metadata, role "authenticated", aal, amr,
// session_id, is_anonymous. `issuer` is "<base url>/auth/v1".
QJsonObject accessTokenClaims(const AccessTokenFields& fields, const QString& issuer);

} // namespace vantorel::devserver
