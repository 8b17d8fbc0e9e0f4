#pragma once

#include "core/secret.h"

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

namespace vantorel::app {

// The shell's one client of the hosted backend, connected at start-up and
// handed to each window's container (common::backendClientProvider), through
// which everything below the shell reaches it. Throws vantorel::Error before
// the connection.
backend::BackendClient& backendClient();
bool isBackendConnected();

// Connects the shell's client to a project; its session is kept in `storage`
// (shared by every window of the user).
void connectBackend(const QUrl& projectUrl, const Secret& anonKey, std::shared_ptr<platform::SecureStorage> storage);
// The secure storage given to connectBackend. Throws vantorel::Error before that.
std::shared_ptr<platform::SecureStorage> secureStorage();
// Drops the client (at the end, and tests between cases).
void disconnectBackend();

// Gives a window's container what the shell made: the client, the secure
// storage, the environment and the screens one feature shows of another.
void provideShellServices(state::ProviderContainer& container);

} // namespace vantorel::app
