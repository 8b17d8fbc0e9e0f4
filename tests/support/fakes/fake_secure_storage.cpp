/*
 * Keeps secrets in an in-memory hash. Each operation checks the scripted failure before it touches
 * the hash, so a failing write or remove leaves the stored values as they were.
 */
#include "support/fakes/fake_secure_storage.h"

#include "core/error.h"

namespace vantorel::testing {

void FakeSecureStorage::throwIfFailing() const
{
    if (failure_)
        throw Error(*failure_, QStringLiteral("secure_storage"));
}

QCoro::Task<std::optional<Secret>> FakeSecureStorage::read(QString key)
{
    throwIfFailing();
    const auto it = values.constFind(key);
    // A missing key is an empty optional, not an error.
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> FakeSecureStorage::write(QString key, Secret value)
{
    throwIfFailing();
    values.insert(key, std::move(value));
    co_return;
}

QCoro::Task<> FakeSecureStorage::remove(QString key)
{
    throwIfFailing();
    values.remove(key);
    co_return;
}

} // namespace vantorel::testing
