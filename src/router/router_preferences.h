#pragma once

#include "core/state/value_providers.h"

#include <memory>

namespace vantorel::platform {
class Preferences;
}

namespace vantorel::router {

// The preferences store in which the router keeps `last_route`: the
// application's own file unless set otherwise (a test's temporary file).
extern const state::StateProvider<std::shared_ptr<platform::Preferences>> routerPreferencesProvider;

} // namespace vantorel::router
