#include "app/backend_instance.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "platform/secure_storage/secure_storage.h"

namespace vantorel::app {

namespace {
std::unique_ptr<backend::BackendClient>& instance()
{
    static std::unique_ptr<backend::BackendClient> client;
    return client;
}
std::shared_ptr<platform::SecureStorage>& storageInstance()
{
    static std::shared_ptr<platform::SecureStorage> storage;
    return storage;
}
} // namespace

backend::BackendClient& backendClient()
{
    if (!instance())
        throw Error(QStringLiteral("The backend is not connected"), QStringLiteral("not_connected"));
    return *instance();
}

bool isBackendConnected() { return instance() != nullptr; }

void connectBackend(const QUrl& projectUrl, const Secret& anonKey, std::shared_ptr<platform::SecureStorage> storage)
{
    instance() = std::make_unique<backend::BackendClient>(projectUrl, anonKey);
    backend::AuthClient& auth = instance()->auth();
    storageInstance() = storage;
    auth.setStorage(std::move(storage));
    // A failed restore ends signed out (the client reports it); only logged here.
    async::runDetached([&auth]() { return auth.initialize(); }, "restoring the session");
}

std::shared_ptr<platform::SecureStorage> secureStorage()
{
    if (!storageInstance())
        throw Error(QStringLiteral("The backend is not connected"), QStringLiteral("not_connected"));
    return storageInstance();
}

void disconnectBackend()
{
    instance().reset();
    storageInstance().reset();
}

} // namespace vantorel::app
