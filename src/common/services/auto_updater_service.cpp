/*
 * Schedules update checks: initialize() configures the feed and starts a repeating timer, waits a
 * short pause and runs the first check, after which each timer tick starts another. Both paths go
 * through checkForUpdates(), which refuses to run before configuration and turns a failed check
 * into log lines. The initialized_ flag links them, and it is set only once the feed and the
 * interval have been accepted.
 */
#include "common/services/auto_updater_service.h"

#include "common/services/update_offer_prompt.h"
#include "core/async/detached.h"
#include "core/async/precise_sleep.h"
#include "core/log.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUrl>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#include <cstdlib>
#endif

namespace vantorel::common {

namespace {

// Appended to the base address as it stands, so that address should come without a trailing slash.
const QString feedPath = QStringLiteral("/updates/appcast.xml");

QString currentStack()
{
#if __has_include(<execinfo.h>)
    void* frames[32];
    const int count = backtrace(frames, 32);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
        return {};
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols[i]);
    // backtrace_symbols returns one allocated block that holds both the array and its strings, so
    // a single free releases it and the strings must not be freed one by one. They were copied
    // into lines before this.
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
#else
    return {};
#endif
}

QString versionOf(const AutoUpdaterService::Options& options)
{
    // Read while the service is being constructed, so without an explicit version the
    // application's version has to be set before instance() is first called.
    return options.currentVersion.isEmpty() ? QCoreApplication::applicationVersion() : options.currentVersion;
}

} // namespace

AutoUpdaterService& AutoUpdaterService::instance()
{
    // Held by a pointer that is not deleted, so no destructor runs for the timer during static
    // destruction, after the application object may be gone.
    static auto* service = new AutoUpdaterService();
    return *service;
}

AutoUpdaterService::AutoUpdaterService() : AutoUpdaterService(Options{}) {}

AutoUpdaterService::AutoUpdaterService(Options options) : options_(options), updater_(versionOf(options))
{
    updater_.setOfferHandler([](const platform::UpdateOffer& offer) { showUpdateOfferPrompt(offer); });
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // A timer slot cannot await, so the check runs detached. The inner lambda just returns the
        // member function's task and is not a coroutine itself.
        async::runDetached([this] { return checkForUpdates(); }, "update check");
    });
}

void AutoUpdaterService::setOfferHandler(OfferHandler handler) { updater_.setOfferHandler(std::move(handler)); }

QCoro::Task<> AutoUpdaterService::initialize(QString releaseSiteBaseUrl)
{
    // A second call returns here even while the first is still in its pause. After a refused
    // configuration the flag is still false, so initialize() can be called again.
    if (initialized_)
        co_return;
    try {
        configure(releaseSiteBaseUrl);
        co_await async::sleepPrecisely(options_.firstCheckDelay);
        co_await checkForUpdates();
    } catch (const std::exception& e) {
        vlog::error("❌ Failed to initialize auto updater: ", e.what());
        throw;
    }
}

void AutoUpdaterService::configure(const QString& releaseSiteBaseUrl)
{
    const QUrl feed(releaseSiteBaseUrl + feedPath);
    vlog::info("🚀 Initializing auto updater...");
    vlog::info("📡 Feed URL: ", feed.toString());
    updater_.setFeedUrl(feed);
    vlog::info("✅ Feed URL set successfully");
    updater_.setScheduledCheckInterval(options_.checkInterval);
    vlog::info("⏰ Check interval set: ", qint64(options_.checkInterval.count()), " seconds");
    // Set after the calls that may throw, and before any check can run, since checkForUpdates()
    // gives up without it.
    initialized_ = true;
    vlog::info("✨ Auto updater initialized successfully");
    startPeriodicChecks();
    vlog::info("🔍 Performing initial update check...");
    vlog::info("📌 Current platform: ", QSysInfo::productType());
}

void AutoUpdaterService::startPeriodicChecks()
{
    // The first tick comes one full interval from now (86400 s is 86400000 ms), which is why
    // initialize() runs the first check itself.
    timer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(options_.checkInterval));
}

QCoro::Task<> AutoUpdaterService::checkForUpdates()
{
    if (!initialized_) {
        vlog::error("❌ Auto updater not initialized");
        co_return;
    }
    vlog::info("🔍 Checking for updates at: ", updater_.feedUrl().toString());
    try {
        co_await updater_.checkForUpdatesInBackground();
        vlog::info("✅ Update check completed");
    } catch (const std::exception& e) {
        checkFailed(e);
    }
}

void AutoUpdaterService::checkFailed(const std::exception& e)
{
    // One line: a failed check is routine (offline, no feed) and is tried again
    // later. The stack goes only to debug output (VANTOREL_LOG=debug).
    vlog::error("❌ Error checking for updates: ", e.what());
    vlog::debug("Stack trace: ", currentStack());
}

} // namespace vantorel::common
