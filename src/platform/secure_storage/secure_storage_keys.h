#pragma once

#include <QString>

// The names under which the system keeps values in secure storage.
namespace vantorel::platform::securekeys {

// Google Calendar's OAuth tokens, as the token endpoint names them.
inline const QString googleAccessToken = QStringLiteral("access_token");
inline const QString googleRefreshToken = QStringLiteral("refresh_token");
inline const QString googleExpiresIn = QStringLiteral("expires_in");
// The moment the access token runs out, as ISO-8601 UTC text.
inline const QString googleExpiresAt = QStringLiteral("expires_at");

} // namespace vantorel::platform::securekeys
