/*
 * Defines the provider object that the header declares extern, shared by its users.
 */
#include "common/anonymous/anonymouse_state.h"

namespace vantorel::common {

const state::NotifierProvider<AnonymousNotifier> anonymousProvider;

} // namespace vantorel::common
