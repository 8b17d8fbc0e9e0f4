/*
 * Defines the constant provider object for AnonymousNotifier, built with its default constructor.
 */
#include "common/anonymous/anonymous_state.h"

namespace vantorel::common {

const state::NotifierProvider<AnonymousNotifier> anonymousProvider;

} // namespace vantorel::common
