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

namespace vantorel::app {

// The window's one client of the hosted backend, connected at start-up and
// shared by everything in the window. Throws vantorel::Error before that.
backend::BackendClient& backendClient();
bool isBackendConnected();

// Connects the window's client to a project. Its session is kept in `storage`
// (shared by every window of the user) and restoring it begins in the
// background: the sign-in state is loading until the client reports it.
void connectBackend(const QUrl& projectUrl, const Secret& anonKey, std::shared_ptr<platform::SecureStorage> storage);
// The secure storage given to connectBackend: the one store of the user's
// secrets in this window. Throws vantorel::Error before that.
std::shared_ptr<platform::SecureStorage> secureStorage();
// Drops the client (tests, between cases).
void disconnectBackend();

} // namespace vantorel::app
