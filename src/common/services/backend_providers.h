#pragma once

#include "core/secret.h"
#include "core/state/value_providers.h"

#include <QUrl>
#include <memory>

namespace vantorel::platform {
class SecureStorage;
}
namespace vantorel::backend {
class BackendClient;
}
namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::common {

// The window's one client of the hosted backend, shared by everything in the
// window. The shell provides it at start-up (tests provide their own); reading
// it before throws vantorel::Error "The backend is not connected".
extern const state::StateProvider<std::shared_ptr<backend::BackendClient>> backendClientProvider;
// The one store of the user's secrets in this window, kept with the client.
extern const state::StateProvider<std::shared_ptr<platform::SecureStorage>> secureStorageProvider;

// The client a provider builds on: watched, so what is built on it is rebuilt
// for another client.
backend::BackendClient& backendClient(state::Ref& ref);
// The client, for code that holds the container (views, sessions).
backend::BackendClient& backendClient(state::ProviderContainer& container);
std::shared_ptr<platform::SecureStorage> secureStorage(state::ProviderContainer& container);

// A client of the project whose session is kept in `storage` (shared by every
// window of the user); restoring it begins in the background, and the
// sign-in state is loading until the client reports it.
std::shared_ptr<backend::BackendClient> connectBackend(const QUrl& projectUrl, const Secret& anonKey,
                                                       std::shared_ptr<platform::SecureStorage> storage);
// Makes `client` and `storage` the container's.
void provideBackend(state::ProviderContainer& container, std::shared_ptr<backend::BackendClient> client,
                    std::shared_ptr<platform::SecureStorage> storage);

} // namespace vantorel::common
