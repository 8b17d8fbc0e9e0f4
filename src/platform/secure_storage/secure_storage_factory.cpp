#include "platform/secure_storage/secure_storage_factory.h"

#include "core/error.h"
#include "core/log.h"
#include "platform/profile/profile_folder.h"
#include "platform/secure_storage/file_secure_storage.h"
#include "platform/secure_storage/keychain_secure_storage.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

namespace vantorel::platform {

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");
constexpr int busTimeoutMs = 3000;

// Built outside the coroutines: g++ 12 rejects string literals of Qt and brace
// lists inside a coroutine body.
QDBusMessage busCall(const QString& method, const QVariantList& arguments = {})
{
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    QDBusMessage call = QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/DBus"), bus, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage nameHasOwner() { return busCall(QStringLiteral("NameHasOwner"), {secretService}); }
QDBusMessage listActivatableNames() { return busCall(QStringLiteral("ListActivatableNames")); }

const QString probeKey = QStringLiteral("vantorel-keyring-probe");

QCoro::Task<QDBusMessage> askBus(QDBusConnection bus, QDBusMessage call)
{
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, busTimeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

QCoro::Task<bool> secretServiceOnBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    const QDBusMessage owner = co_await askBus(bus, nameHasOwner());
    if (owner.type() == QDBusMessage::ReplyMessage && owner.arguments().value(0).toBool())
        co_return true;
    const QDBusMessage activatable = co_await askBus(bus, listActivatableNames());
    const bool listed = activatable.type() == QDBusMessage::ReplyMessage
        && activatable.arguments().value(0).toStringList().contains(secretService);
    co_return listed;
}

// QtKeychain reaches a Secret Service only through libsecret, which it loads at
// run time: a service on the bus is not enough, so ask QtKeychain itself.
QCoro::Task<bool> keychainAnswers(QString service)
{
    KeychainSecureStorage keychain(service);
    try {
        co_await keychain.read(probeKey);
        co_return true;
    } catch (const Error& e) {
        vlog::warn("[SecureStorage] the keyring does not answer: ", e.message());
    }
    co_return false;
}

} // namespace

QCoro::Task<bool> keyringAvailable(QString service)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    co_return true;
#else
    // One co_await per statement, its result in a variable: g++ 12 does not
    // short-circuit co_await operands of &&, and miscompiles some mixes of a
    // co_await in a condition with `co_return co_await`.
    const bool onBus = co_await secretServiceOnBus();
    if (!onBus)
        co_return false;
    const bool answers = co_await keychainAnswers(service);
    co_return answers;
#endif
}

QCoro::Task<std::unique_ptr<SecureStorage>> openSecureStorage(SecureStorageOptions options)
{
    SecureStorageBackend backend = options.backend;
    // A profile folder keeps the secrets too: none go to the user-wide keyring.
    if (backend == SecureStorageBackend::Automatic
        && (qEnvironmentVariable("VANTOREL_SECURE_STORAGE") == QLatin1String("file") || profileFolder()))
        backend = SecureStorageBackend::File;
    if (backend == SecureStorageBackend::Automatic) {
        const bool keyring = co_await keyringAvailable(options.service);
        backend = keyring ? SecureStorageBackend::Keychain : SecureStorageBackend::File;
    }
    if (backend == SecureStorageBackend::Keychain) {
        vlog::info("[SecureStorage] using the keyring");
        co_return std::make_unique<KeychainSecureStorage>(options.service);
    }
    const QString path = options.filePath.isEmpty() ? FileSecureStorage::defaultFilePath() : options.filePath;
    vlog::info("[SecureStorage] using the file store ", path);
    co_return std::make_unique<FileSecureStorage>(path);
}

} // namespace vantorel::platform
