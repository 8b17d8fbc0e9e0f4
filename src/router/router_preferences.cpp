/*
 * Builds a default-constructed Preferences behind a shared pointer; the header only
 * forward-declares that class.
 */
#include "router/router_preferences.h"

#include "platform/preferences/preferences.h"

namespace vantorel::router {

const state::StateProvider<std::shared_ptr<platform::Preferences>> routerPreferencesProvider(
    [](state::Ref&) { return std::make_shared<platform::Preferences>(); });

} // namespace vantorel::router
