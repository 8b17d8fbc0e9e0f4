#pragma once

#include <QString>
#include <QUrl>

namespace vantorel::common {

// Hands an address that came from an answer or a web page to the system,
// which opens it in its default way. Only http, https and mailto go out, so
// such text cannot run a file or another program's handler: another scheme,
// or a refusal of the system, throws vantorel::Error "Could not launch " +
// `shown`; a failure of the system's request throws its own error.
void launchExternalUrl(const QUrl& url, const QString& shown);

} // namespace vantorel::common
