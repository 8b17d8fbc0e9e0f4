#pragma once

#include <QString>

// The names under which the system keeps values in secure storage.
namespace vantorel::platform::securekeys {

// Google Calendar's OAuth tokens, as the token endpoint names them.
inline const QString googleAccessToken = QStringLiteral("access_token");
inline const QString googleRefreshToken = QStringLiteral("refresh_token");
inline const QString googleExpiresIn = QStringLiteral("expires_in");

} // namespace vantorel::platform::securekeys
