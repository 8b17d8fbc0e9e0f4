/*
 * Runs the start-up steps in the order their dependencies demand: the environment yields the
 * backend's URL and key, and the connected backend then goes into the container. The flags live in
 * one static per process and let a repeated call skip finished steps. Toasts and update checks
 * depend on the caller's switches, and the update step can also be started alone once the
 * environment is loaded.
 */
#include "app/bootstrap.h"

#include "app/app_container.h"
#include "app/backend_instance.h"
#include "app/environment.h"
#include "common/services/auto_updater_service.h"
#include "core/log.h"
#include "platform/app_paths/assets_dir.h"
#include "features/calendar/service/notification_service.h"
#include "platform/secure_storage/secure_storage_factory.h"

#include <QUrl>

namespace vantorel::app {

namespace {

const QString urlKey = QStringLiteral("SUPABASE_URL");
const QString anonKeyKey = QStringLiteral("SUPABASE_ANON_KEY");

StartupExit missingBackendSettings()
{
    const QString line = QStringLiteral("Supabase URL or Anon Key is not set.");
    vlog::error(line);
    return StartupExit(1, line);
}

void printNotificationError(const QString& message) { vlog::error("Notification Error: ", message); }

} // namespace

BootstrapFlags& bootstrapFlags()
{
    static BootstrapFlags flags;
    return flags;
}

QCoro::Task<> bootstrapSharedServices(bool startUpdater, bool startToasts)
{
    BootstrapFlags& flags = bootstrapFlags();

    // The flag is set after the load, so a load that throws is tried again on the next call.
    if (!flags.environmentLoaded) {
        setProcessEnvironment(common::loadEnvironment(platform::assetsDir()));
        flags.environmentLoaded = true;
    }

    // Preferences need no registration here: every window opens the same file
    // through platform::Preferences. The step is kept so the order stays visible.
    flags.preferencesRegistered = true;

    if (!flags.backendConnected) {
        // Both values come from the environment loaded above, and one alone is not enough: a URL
        // without a key still ends start-up with exit code 1. The secure storage is opened after
        // this check, so missing settings end the run before it is touched.
        const std::optional<QString> url = envValue(urlKey);
        const std::optional<QString> anonKey = envValue(anonKeyKey);
        if (!url || !anonKey)
            throw missingBackendSettings();
        std::unique_ptr<platform::SecureStorage> storage = co_await platform::openSecureStorage();
        connectBackend(QUrl(*url), Secret(*anonKey), std::shared_ptr<platform::SecureStorage>(std::move(storage)));
        flags.backendConnected = true;
    }
    // Has no flag, so each call that gets this far sets the services again. It must follow the
    // connection, since provideShellServices hands over no backend without one.
    provideShellServices(container());

    // A call with the switch off leaves the flag unset, so a later call with it on still
    // initializes the toasts.
    if (startToasts && !flags.toastsInitialized) {
        co_await calendar::NotificationService::instance().initialize(printNotificationError);
        flags.toastsInitialized = true;
    }

    if (startUpdater)
        co_await startUpdateChecks();
}

QCoro::Task<> startUpdateChecks()
{
    BootstrapFlags& flags = bootstrapFlags();
    if (flags.updaterInitialized)
        co_return;
    const QString releaseSite = releaseSiteBaseUrl();
    co_await common::AutoUpdaterService::instance().initialize(releaseSite);
    flags.updaterInitialized = true;
}

} // namespace vantorel::app
