#pragma once

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/backend_providers.h"
#include "core/state/provider_container.h"
#include "platform/secure_storage/secure_storage.h"
#include "support/backend/backend_harness.h"
#include "support/fakes/fake_secure_storage.h"
#include "support/widgets/widget_helpers.h"

#include <QUrl>
#include <memory>

// The test's client of the harness, as the shell holds the window's: a test
// connects it (connectApp, or connectClient for another address or storage),
// and each container it makes gets it through the container's providers
// (an AppContainer does that when made; provideApp for any other). Header-only
// because the support library does not link the application library; only the
// test binaries that use this do.
namespace vantorel::testing {

namespace detail {
inline std::shared_ptr<backend::BackendClient>& appClientSlot()
{
    static std::shared_ptr<backend::BackendClient> client;
    return client;
}
inline std::shared_ptr<platform::SecureStorage>& appStorageSlot()
{
    static std::shared_ptr<platform::SecureStorage> storage;
    return storage;
}
} // namespace detail

// The connected client. Fails the test binary loudly when nothing is connected.
inline backend::BackendClient& appClient()
{
    if (!detail::appClientSlot())
        qFatal("no backend client is connected: call connectApp first");
    return *detail::appClientSlot();
}
inline bool isAppConnected() { return detail::appClientSlot() != nullptr; }
inline std::shared_ptr<platform::SecureStorage> appStorage() { return detail::appStorageSlot(); }

// A client of `projectUrl` whose session is kept in `storage`; restoring it begins in the background.
inline void connectClient(const QUrl& projectUrl, const Secret& anonKey, std::shared_ptr<platform::SecureStorage> storage)
{
    detail::appStorageSlot() = storage;
    detail::appClientSlot() = common::connectBackend(projectUrl, anonKey, std::move(storage));
}
// Drops the client (containers that hold it keep it until they go).
inline void disconnectApp()
{
    detail::appClientSlot().reset();
    detail::appStorageSlot().reset();
}

// Points the client at the harness, with an empty keychain, and waits until it
// has looked for a saved session: the state every screen and view model test
// starts from. Use as QVERIFY(connectApp(*harness)).
inline bool connectApp(const BackendHarness& harness)
{
    connectClient(QUrl(harness.baseUrl()), harness.anonKey(), std::make_shared<FakeSecureStorage>());
    return waitFor([] { return appClient().auth().isInitialized(); });
}

// The connected client (and its storage) as the container's.
inline void provideApp(state::ProviderContainer& container)
{
    if (isAppConnected())
        common::provideBackend(container, detail::appClientSlot(), detail::appStorageSlot());
}

// A window's container holding the client connectApp made.
class AppContainer : public state::ProviderContainer {
public:
    AppContainer() { provideApp(*this); }
};

} // namespace vantorel::testing
