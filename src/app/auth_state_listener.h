#pragma once

#include "core/state/provider_container.h"
#include "core/state/stream.h"

namespace vantorel::backend {
class AuthClient;
}

namespace vantorel::app {

// The main window's sign-in listener, for as long as the returned subscription
// lives. Each authentication event is logged by its kind (never its session):
// - PASSWORD_RECOVERY: the pending link becomes the release site's
//   "/reset-password" page, which the route guard then forces;
// - SIGNED_IN with a user: the sign-up form forgets its password; when the
//   account has no profile row yet, one is made with the user name pending
//   from sign-up, or else with the one in the account's metadata (the pending
//   name is dropped once the row exists; a failure stays in the profile's
//   state); then the pending link becomes the "/email-confirmed" page.
[[nodiscard]] state::StreamSubscription listenToAuthStateChanges(backend::AuthClient& auth,
                                                                 state::ProviderContainer& container);

} // namespace vantorel::app
