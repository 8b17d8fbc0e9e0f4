#pragma once

#include "platform/updater/appcast_updater.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <chrono>

namespace vantorel::common {

// Points the update checker at the release site's feed, checks once at start
// (after a short pause) and then daily. A newer release is offered to the
// user, whose acceptance opens its download page; nothing is installed here.
class AutoUpdaterService {
public:
    using OfferHandler = platform::AppcastUpdater::OfferHandler;

    struct Options {
        std::chrono::milliseconds firstCheckDelay{2000};
        std::chrono::seconds checkInterval{86400};
        QString currentVersion; // empty: the application's version
    };

    // The main window's instance, made on first use and never disposed.
    static AutoUpdaterService& instance();

    AutoUpdaterService();
    explicit AutoUpdaterService(Options options);
    AutoUpdaterService(const AutoUpdaterService&) = delete;
    AutoUpdaterService& operator=(const AutoUpdaterService&) = delete;

    // Sets the feed (<releaseSiteBaseUrl>/updates/appcast.xml) and the interval,
    // starts the daily checks, then waits the pause and runs the first check.
    // Returns at once when already initialised. Throws vantorel::Error when the
    // feed address or the interval is refused; a failed check is only logged.
    QCoro::Task<> initialize(QString releaseSiteBaseUrl);
    // One check in the background; never throws.
    QCoro::Task<> checkForUpdates();

    // What a newer release leads to; by default a prompt that opens the
    // release's page through the link launcher when the user agrees.
    void setOfferHandler(OfferHandler handler);

    bool isInitialized() const { return initialized_; }
    const QUrl& feedUrl() const { return updater_.feedUrl(); }
    bool periodicChecksRunning() const { return timer_.isActive(); }

private:
    void configure(const QString& releaseSiteBaseUrl);
    void startPeriodicChecks();
    void checkFailed(const std::exception& e);

    Options options_;
    platform::AppcastUpdater updater_;
    QTimer timer_;
    bool initialized_ = false;
};

} // namespace vantorel::common
