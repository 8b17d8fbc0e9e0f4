#pragma once

#include "backend/auth/auth_types.h"
#include "core/state/async_value.h"

#include <QString>
#include <optional>

namespace vantorel::authentication {

// The sign-in state in words for the placeholder views: "loading" until the
// client has restored the session, then the user's e-mail address (or id), or
// "no user"; an error as its message.
QString signInStateText(const state::AsyncValue<std::optional<backend::User>>& value);

} // namespace vantorel::authentication
