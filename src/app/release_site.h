#pragma once

#include <QString>

namespace vantorel::app {

// The base address of the release site, without a trailing "/": the
// authentication pages ("/email-confirmation", "/reset-password",
// "/email-confirmed") and the update feed ("/updates/appcast.xml") lie under it.
// RELEASE_SITE_BASE_URL of the environment when set, else the product's site.
QString releaseSiteBaseUrl();

inline const QString defaultReleaseSiteBaseUrl = QStringLiteral("https://vantorel.app");

} // namespace vantorel::app
