#pragma once

#include "core/state/value_providers.h"

#include <QString>
#include <optional>

namespace vantorel::common {

// The main window's pending authentication link: empty at every start, set by
// a --url= argument or by the sign-in listener, read by the route guard and the
// password-reset page (which empties it after a password change). Never stored.
extern const state::StateProvider<std::optional<QString>> urlStateProvider;

} // namespace vantorel::common
