/*
 * Starts with no pending name; a later setState puts the chosen one in.
 */
#include "features/authentication/view_models/pending_user_name_provider.h"

namespace vantorel::authentication {

const state::StateProvider<std::optional<QString>> pendingUserNameProvider(
    [](state::Ref&) { return std::optional<QString>(); });

} // namespace vantorel::authentication
