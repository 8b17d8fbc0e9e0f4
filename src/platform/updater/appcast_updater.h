#pragma once

#include "platform/updater/update_offer.h"

#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

namespace vantorel::platform {

// The update checker: reads the appcast feed, picks the newest release for
// this platform and, when it is newer than the running version, offers it.
// It never downloads or installs anything; what an offer leads to is the
// handler's business. Checks run when asked: the shell schedules them.
class AppcastUpdater {
public:
    using OfferHandler = std::function<void(const UpdateOffer&)>;

    // currentVersion: the running build's ("0.1.0"). os: the feed's name for this
    // platform; releases marked for another one are passed over.
    explicit AppcastUpdater(QString currentVersion, QString os = currentOs());

    // Throws vantorel::Error unless it is an http(s) address with a host.
    void setFeedUrl(const QUrl& url);
    const QUrl& feedUrl() const { return feedUrl_; }
    // Throws vantorel::Error unless it is positive.
    void setScheduledCheckInterval(std::chrono::seconds interval);
    std::chrono::seconds scheduledCheckInterval() const { return interval_; }

    void setOfferHandler(OfferHandler handler) { offerHandler_ = std::move(handler); }

    // One check without a window of its own: the offer (also handed to the
    // handler) or nothing when the running version is the newest. Throws
    // vantorel::Error when the feed cannot be read or is no appcast.
    QCoro::Task<std::optional<UpdateOffer>> checkForUpdatesInBackground();

    static QString currentOs();

private:
    QList<qint64> runningVersion() const;
    static QByteArray readFeed(QNetworkReply& reply);
    std::optional<UpdateOffer> offerFrom(const QByteArray& feed, const QList<qint64>& running) const;

    QString currentVersion_;
    QString os_;
    QUrl feedUrl_;
    std::chrono::seconds interval_{0};
    OfferHandler offerHandler_;
    QNetworkAccessManager network_;
};

} // namespace vantorel::platform
