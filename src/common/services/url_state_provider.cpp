/*
 * Starts without a pending link: readers get nullopt until one is set.
 */
#include "common/services/url_state_provider.h"

namespace vantorel::common {

const state::StateProvider<std::optional<QString>> urlStateProvider(
    [](state::Ref&) { return std::optional<QString>(); });

} // namespace vantorel::common
