#pragma once

#include "app/backend_instance.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/backend_providers.h"
#include "core/state/provider_container.h"
#include "support/backend/backend_harness.h"
#include "support/fakes/fake_secure_storage.h"
#include "support/widgets/widget_helpers.h"

#include <QUrl>
#include <memory>

// Points the test's backend client at the harness, with an empty keychain,
// and waits until the client has looked for a saved session: the state every
// screen and view model test starts from. Header-only because the support
// library does not link the application library; only the test binaries that
// use this do. Use as QVERIFY(connectApp(*harness)), then give each container
// the client with provideApp (an AppContainer does it when made).
namespace vantorel::testing {

inline bool connectApp(const BackendHarness& harness)
{
    app::connectBackend(QUrl(harness.baseUrl()), harness.anonKey(), std::make_shared<FakeSecureStorage>());
    return waitFor([] { return app::backendClient().auth().isInitialized(); });
}

// The connected client (and its storage) as the container's.
inline void provideApp(state::ProviderContainer& container)
{
    if (app::isBackendConnected())
        common::provideBackend(container, app::sharedBackendClient(), app::secureStorage());
}

// A window's container holding the client connectApp made.
class AppContainer : public state::ProviderContainer {
public:
    AppContainer() { provideApp(*this); }
};

} // namespace vantorel::testing
