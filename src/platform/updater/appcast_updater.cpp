/*
 * Runs an update check as one coroutine: the settings are verified, the feed is fetched, its items
 * are filtered and compared, and at most one offer comes out. The feed address must be set
 * beforehand. Failures leave the task as exceptions, while an up-to-date version is an empty
 * result. The check interval is only validated and stored; it starts no timer.
 */
#include "platform/updater/appcast_updater.h"

#include "core/error.h"
#include "core/log.h"
#include "platform/updater/appcast.h"
#include "platform/updater/version.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace vantorel::platform {

namespace {

constexpr int feedTimeoutMs = 30000;

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

struct LaterDeleter {
    // The coroutine can resume from within one of the reply's own signals, where deleting it at
    // once would destroy an object still in use; the event loop does it later.
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

AppcastUpdater::AppcastUpdater(QString currentVersion, QString os)
    : currentVersion_(std::move(currentVersion)), os_(std::move(os))
{
}

QString AppcastUpdater::currentOs()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

void AppcastUpdater::setFeedUrl(const QUrl& url)
{
    if (!isWebAddress(url))
        throw Error(QStringLiteral("The update feed address is not a web address: %1").arg(url.toString()),
                    QStringLiteral("updater"));
    feedUrl_ = url;
}

void AppcastUpdater::setScheduledCheckInterval(std::chrono::seconds interval)
{
    if (interval.count() <= 0)
        throw Error(QStringLiteral("The update check interval must be positive"), QStringLiteral("updater"));
    interval_ = interval;
}

QCoro::Task<std::optional<UpdateOffer>> AppcastUpdater::checkForUpdatesInBackground()
{
    // Comes before the request, so a missing address or an unreadable running version fails
    // without network traffic.
    const QList<qint64> running = runningVersion();
    QNetworkRequest request(feedUrl_);
    // Limits the time without any progress, not the whole download. A transfer aborted this way
    // shows up as a reply error in readFeed.
    request.setTransferTimeout(feedTimeoutMs);
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(network_.get(request));
    co_await reply.get();
    const QByteArray body = readFeed(*reply);
    std::optional<UpdateOffer> offer = offerFrom(body, running);
    co_return offer;
}

QList<qint64> AppcastUpdater::runningVersion() const
{
    if (feedUrl_.isEmpty())
        throw Error(QStringLiteral("No update feed address is set"), QStringLiteral("updater"));
    const std::optional<QList<qint64>> running = parseVersion(currentVersion_);
    if (!running)
        throw Error(QStringLiteral("The running version \"%1\" is not a version").arg(currentVersion_),
                    QStringLiteral("updater"));
    return *running;
}

QByteArray AppcastUpdater::readFeed(QNetworkReply& reply)
{
    // Qt reports HTTP statuses such as 404 as errors too, so an error page is not parsed as a
    // feed.
    if (reply.error() != QNetworkReply::NoError)
        throw Error(QStringLiteral("The update feed could not be read: %1").arg(reply.errorString()),
                    QStringLiteral("updater"));
    return reply.readAll();
}

std::optional<UpdateOffer> AppcastUpdater::offerFrom(const QByteArray& feed, const QList<qint64>& running) const
{
    const QList<AppcastItem> items = parseAppcast(feed, feedUrl_);
    // The newest release for this platform that has a page to offer.
    const AppcastItem* newest = nullptr;
    // Kept beside the pointer into the list so that the leading version is parsed only once.
    QList<qint64> newestVersion;
    for (const AppcastItem& item : items) {
        if (!item.os.isEmpty() && item.os != os_)
            continue;
        // An unreadable version such as "2.0-beta" drops that item only, not the check.
        const std::optional<QList<qint64>> version = parseVersion(item.version);
        const bool hasPage = isWebAddress(item.link) || isWebAddress(item.enclosureUrl);
        if (!version || !hasPage)
            continue;
        // Strictly greater, so the earlier of two equal versions stays: 1.2 followed by 1.2.0
        // keeps the first.
        if (!newest || compareVersions(*version, newestVersion) > 0) {
            newest = &item;
            newestVersion = *version;
        }
    }
    // An equal version is no update: a feed at 1.2 offers nothing to a running 1.2.0.
    if (!newest || compareVersions(newestVersion, running) <= 0)
        return std::nullopt;
    // The release's page is preferred; the filter above ensures that the enclosure is a web
    // address whenever the link is not.
    UpdateOffer offer{
        newest->shortVersion.isEmpty() ? newest->version : newest->shortVersion,
        currentVersion_,
        newest->title,
        isWebAddress(newest->link) ? newest->link : newest->enclosureUrl,
    };
    // Runs before the task completes, so an exception from the handler fails the check.
    if (offerHandler_)
        offerHandler_(offer);
    return offer;
}

} // namespace vantorel::platform
