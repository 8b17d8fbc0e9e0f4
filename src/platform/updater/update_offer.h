#pragma once

#include <QString>
#include <QUrl>

namespace vantorel::platform {

// A release newer than the running one, offered to the user: its page is
// opened on their request; nothing is downloaded or installed by the application.
struct UpdateOffer {
    QString version;        // as shown to the user
    QString currentVersion; // the running one
    QString title;          // the feed's title of the release (may be empty)
    QUrl downloadPage;
};

} // namespace vantorel::platform
