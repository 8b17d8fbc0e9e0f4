#include "platform/secure_storage/keychain_secure_storage.h"

#include "core/error.h"

#include <QCoro/QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace vantorel::platform {

namespace {

// QCoro has no wrapper for keychain jobs: wait for their finished signal. The wait
// is set up before start(), since a job may finish at once (no backend), and the
// job is not auto-deleted so it outlives the queued signal delivery.
QCoro::Task<> run(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

Error failure(const char* action, const QString& key, const QKeychain::Job& job)
{
    return Error(QStringLiteral("Could not %1 \"%2\" in the keyring: %3")
                     .arg(QLatin1String(action), key, job.errorString()),
                 QStringLiteral("secure_storage"));
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<Secret>> KeychainSecureStorage::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setKey(key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw failure("read", key, *job);
    co_return Secret(job->textData());
}

QCoro::Task<> KeychainSecureStorage::write(QString key, Secret value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setKey(key);
    job->setTextData(value.reveal());
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw failure("store", key, *job);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setKey(key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw failure("remove", key, *job);
}

} // namespace vantorel::platform
