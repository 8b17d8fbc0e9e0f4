#include "app/url_state_provider.h"

namespace vantorel::app {

const state::StateProvider<std::optional<QString>> urlStateProvider(
    [](state::Ref&) { return std::optional<QString>(); });

} // namespace vantorel::app
