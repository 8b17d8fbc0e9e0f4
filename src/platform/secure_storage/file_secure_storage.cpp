/*
 * Keeps secrets as string values of a single JSON object in one file. Each operation first awaits
 * lock() and then calls load(); a change goes on to save(), which writes the whole object again.
 * load() and save() take no lock themselves, so their caller must hold it across both, or a change
 * made by the other process in between would be lost. Failures become Errors that name a path or
 * key, not a value.
 */
#include "platform/secure_storage/file_secure_storage.h"

#include "core/error.h"
#include "platform/profile/profile_folder.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace vantorel::platform {

namespace {

constexpr auto lockRetry = std::chrono::milliseconds(10);
constexpr int lockAttempts = 500; // about five seconds

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

Error storageError(const QString& message)
{
    return Error(message, QStringLiteral("secure_storage"));
}

// The coroutines below build their errors here: g++ 12 rejects QStringLiteral
// inside a coroutine body.
Error damagedEntry(const QString& key)
{
    return storageError(QStringLiteral("The secure storage entry \"%1\" is damaged").arg(key));
}

Error lockFailure(const QString& filePath)
{
    return storageError(QStringLiteral("Could not lock the secure storage file %1").arg(filePath));
}

std::unique_ptr<QLockFile> lockFileBeside(const QString& filePath)
{
    const QString dir = QFileInfo(filePath).absolutePath();
    // The lock file is created before the storage file, so the folder must exist by now; mkpath()
    // also succeeds when it already does.
    if (!QDir().mkpath(dir))
        throw storageError(QStringLiteral("Could not create the folder %1").arg(dir));
    return std::make_unique<QLockFile>(filePath + QStringLiteral(".lock"));
}

} // namespace

FileSecureStorage::FileSecureStorage(QString filePath) : filePath_(std::move(filePath)) {}

FileSecureStorage::~FileSecureStorage() = default;

QString FileSecureStorage::defaultFilePath()
{
    return profilePath(QStringLiteral("secure_storage.json"), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                                  + QStringLiteral("/secure_storage.json"));
}

QCoro::Task<std::optional<Secret>> FileSecureStorage::read(QString key)
{
    // `held` is not used again, but its lifetime is the lock: it is released when the coroutine
    // returns or throws.
    const auto held = co_await lock();
    const QJsonValue value = load().value(key);
    // A missing key is a normal answer, while a value of another type is damage: {} gives nothing,
    // but {"k": null} throws for "k".
    if (value.isUndefined())
        co_return std::nullopt;
    if (!value.isString())
        throw damagedEntry(key);
    co_return Secret(value.toString());
}

QCoro::Task<> FileSecureStorage::write(QString key, Secret value)
{
    const auto held = co_await lock();
    QJsonObject entries = load();
    entries.insert(key, value.reveal());
    save(entries);
}

QCoro::Task<> FileSecureStorage::remove(QString key)
{
    const auto held = co_await lock();
    QJsonObject entries = load();
    // Nothing to remove, so the file is not rewritten, nor created if it does not exist.
    if (!entries.contains(key))
        co_return;
    entries.remove(key);
    save(entries);
}

// Waits for the other process without blocking the event loop. QLockFile takes
// over a lock whose owner died.
QCoro::Task<std::unique_ptr<QLockFile>> FileSecureStorage::lock()
{
    auto lockFile = lockFileBeside(filePath_);
    for (int attempt = 0; attempt < lockAttempts; ++attempt) {
        // A timeout of 0 tries once and returns at once; the waiting is done by the sleep below,
        // which lets the event loop run.
        if (lockFile->tryLock(0))
            co_return std::move(lockFile);
        // Only a lock held by someone else is worth waiting for; an error such as a missing
        // permission ends the loop at once.
        if (lockFile->error() != QLockFile::LockFailedError)
            break;
        co_await QCoro::sleepFor(lockRetry);
    }
    throw lockFailure(filePath_);
}

QJsonObject FileSecureStorage::load() const
{
    QFile file(filePath_);
    // No file means no entries yet, so the first write() starts from an empty object.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw storageError(QStringLiteral("Could not open %1").arg(filePath_));
    // The parse error is not passed on: it could quote a part of the file.
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // An empty or unreadable JSON text ends here too. Throwing keeps write() from replacing a
    // damaged file with one that holds just the new entry.
    if (!document.isObject())
        throw storageError(QStringLiteral("The secure storage file %1 is damaged").arg(filePath_));
    return document.object();
}

void FileSecureStorage::save(const QJsonObject& entries) const
{
    // QTemporaryFile creates its file for the owner alone; the permissions are set
    // again in case the platform's default differs.
    QTemporaryFile temp(filePath_ + QStringLiteral(".XXXXXX"));
    // The temporary file lies in the same folder as the target, because a rename cannot move a
    // file between file systems.
    if (!temp.open() || !temp.setPermissions(ownerOnly))
        throw storageError(QStringLiteral("Could not write beside %1").arg(filePath_));
    const QByteArray bytes = QJsonDocument(entries).toJson(QJsonDocument::Compact);
    // flush() brings out write errors, such as a full disk, while the old file is still in place.
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        throw storageError(QStringLiteral("Could not write beside %1").arg(filePath_));
    temp.close();
    // std::filesystem::rename replaces the old file in one step on every platform.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(temp.fileName().toStdU16String()),
                            std::filesystem::path(filePath_.toStdU16String()), error);
    if (error)
        throw storageError(QStringLiteral("Could not replace %1").arg(filePath_));
    // Until here a throw leaves auto-removal on, so the temporary file is deleted with `temp`.
    // After the rename its content lives under the real name and there is nothing left to remove.
    temp.setAutoRemove(false);
}

} // namespace vantorel::platform
