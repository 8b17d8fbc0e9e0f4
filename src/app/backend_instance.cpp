/*
 * Holds the process's one backend client and the secure storage it was connected with, in two
 * function-local statics. connectBackend fills both, the accessors throw until then, and
 * disconnectBackend empties both. provideShellServices hands them to a window's container, so a
 * container served before the connection has to be served again to get them.
 */
#include "app/backend_instance.h"

#include "app/environment.h"
#include "app/feature_seams.h"
#include "backend/backend_client.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "core/error.h"
#include "core/state/provider_container.h"
#include "platform/secure_storage/secure_storage.h"

namespace vantorel::app {

namespace {
std::shared_ptr<backend::BackendClient>& instance()
{
    static std::shared_ptr<backend::BackendClient> client;
    return client;
}
std::shared_ptr<platform::SecureStorage>& storageInstance()
{
    static std::shared_ptr<platform::SecureStorage> storage;
    return storage;
}
Error notConnected() { return Error(QStringLiteral("The backend is not connected"), QStringLiteral("not_connected")); }
} // namespace

backend::BackendClient& backendClient()
{
    // The reference returned below shares no ownership, so callers must not keep it past
    // disconnectBackend.
    if (!instance())
        throw notConnected();
    return *instance();
}

bool isBackendConnected() { return instance() != nullptr; }

void connectBackend(const QUrl& projectUrl, const Secret& anonKey, std::shared_ptr<platform::SecureStorage> storage)
{
    // Stored as a copy first, because the next line moves `storage` away.
    storageInstance() = storage;
    instance() = common::connectBackend(projectUrl, anonKey, std::move(storage));
}

std::shared_ptr<platform::SecureStorage> secureStorage()
{
    if (!storageInstance())
        throw notConnected();
    return storageInstance();
}

void disconnectBackend()
{
    instance().reset();
    storageInstance().reset();
}

void provideShellServices(state::ProviderContainer& container)
{
    container.setState(common::environmentProvider, processEnvironment());
    provideFeatureSeams(container);
    // Without a client the container still gets the environment and the feature screens.
    if (instance())
        common::provideBackend(container, instance(), storageInstance());
}

} // namespace vantorel::app
