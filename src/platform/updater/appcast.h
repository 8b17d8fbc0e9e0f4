#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace vantorel::platform {

// One release of an appcast feed (an RSS channel whose items carry the
// release's version in the appcast namespace, on the enclosure or as elements).
struct AppcastItem {
    QString title;
    QString version;      // the build's version, compared with the running one
    QString shortVersion; // the version as shown, when the feed gives one
    QUrl link;            // the release's page
    QUrl enclosureUrl;    // the installer
    QString os;           // "windows", "linux", "macos" …; empty: any
};

// The items in feed order; addresses are resolved against `feedUrl`. Throws
// vantorel::Error when the text is not a well-formed RSS document.
QList<AppcastItem> parseAppcast(const QByteArray& xml, const QUrl& feedUrl = {});

} // namespace vantorel::platform
