#pragma once

#include "backend/auth/auth_types.h"
#include "core/state/async_providers.h"
#include "core/state/stream.h"
#include "core/state/value_providers.h"

#include <QString>
#include <optional>

namespace vantorel::backend {
class AuthClient;
}

// Who is signed in to the window's backend client: the one source every
// feature reads.
namespace vantorel::common {

// For every authentication event of `auth`: the session's user, or nothing
// without a session. A new listener gets the latest event's user at once.
state::Stream<std::optional<backend::User>> signedInUserChanges(backend::AuthClient& auth);

// The signed-in user or nothing: loading until the client's first event, data
// from then on.
extern const state::StreamProvider<std::optional<backend::User>> authStateProvider;
// The signed-in user's id, empty while nobody is (or the state still loads).
// Watchers are told only when it changes (not at a session refresh), so what
// depends on it is rebuilt for a new account and never shows the previous one's.
extern const state::Provider<QString> signedInUserIdProvider;

} // namespace vantorel::common
