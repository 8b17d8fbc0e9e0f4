#pragma once

#include "core/state/value_providers.h"

#include <QString>
#include <optional>

namespace vantorel::authentication {

// The user name chosen at sign-up, kept in memory until the first sign-in
// after the e-mail address is confirmed, when the profile row is made with it.
extern const state::StateProvider<std::optional<QString>> pendingUserNameProvider;

} // namespace vantorel::authentication
