/*
 * Creates the backend client and makes it and the secure storage available through a provider
 * container. The expected order is connectBackend(), then provideBackend(), then the accessors;
 * until the values are set, reading them fails with the not_connected error. The container shares
 * ownership of both objects, while the backendClient() accessors hand out plain references that
 * are valid only as long as some shared_ptr holds the client.
 */
#include "common/services/backend_providers.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/state/provider_container.h"
#include "platform/secure_storage/secure_storage.h"

namespace vantorel::common {

namespace {
Error notConnected() { return Error(QStringLiteral("The backend is not connected"), QStringLiteral("not_connected")); }

template <typename T>
T& deref(const std::shared_ptr<T>& value)
{
    // A provider that was set to null is reported with the same error as one that was not set.
    if (!value)
        throw notConnected();
    return *value;
}
} // namespace

// The initial value throws instead of being null, so an early read fails where it happens.
const state::StateProvider<std::shared_ptr<backend::BackendClient>> backendClientProvider(
    [](state::Ref&) -> std::shared_ptr<backend::BackendClient> { throw notConnected(); });

const state::StateProvider<std::shared_ptr<platform::SecureStorage>> secureStorageProvider(
    [](state::Ref&) -> std::shared_ptr<platform::SecureStorage> { throw notConnected(); });

backend::BackendClient& backendClient(state::Ref& ref) { return deref(ref.watch(backendClientProvider)); }

backend::BackendClient& backendClient(state::ProviderContainer& container)
{
    return deref(container.read(backendClientProvider));
}

std::shared_ptr<platform::SecureStorage> secureStorage(state::ProviderContainer& container)
{
    std::shared_ptr<platform::SecureStorage> storage = container.read(secureStorageProvider);
    // Called only for its null check; the reference is dropped, and the caller gets a shared_ptr
    // that keeps the storage alive.
    deref(storage);
    return storage;
}

std::shared_ptr<backend::BackendClient> connectBackend(const QUrl& projectUrl, const Secret& anonKey,
                                                       std::shared_ptr<platform::SecureStorage> storage)
{
    auto client = std::make_shared<backend::BackendClient>(projectUrl, anonKey);
    backend::AuthClient& auth = client->auth();
    // Has to come before the restore is started below, so that the restore finds the storage in
    // place.
    auth.setStorage(std::move(storage));
    // A failed restore ends signed out (the client reports it); only logged here.
    // The weak hold lets a client dropped before the restore runs go.
    async::runDetached(
        [weak = std::weak_ptr<backend::BackendClient>(client)]() -> QCoro::Task<> {
            // The local shared_ptr lives in the coroutine and keeps the client alive until the
            // awaited restore ends. If the client is already gone, nothing is done.
            if (std::shared_ptr<backend::BackendClient> held = weak.lock())
                co_await held->auth().initialize();
        },
        "restoring the session");
    // Returned without waiting for the restore to finish, so callers cannot assume that a session
    // is present yet.
    return client;
}

void provideBackend(state::ProviderContainer& container, std::shared_ptr<backend::BackendClient> client,
                    std::shared_ptr<platform::SecureStorage> storage)
{
    // The storage goes in first, so code that reacts to the new client can already read it.
    container.setState(secureStorageProvider, std::move(storage));
    container.setState(backendClientProvider, std::move(client));
}

} // namespace vantorel::common
