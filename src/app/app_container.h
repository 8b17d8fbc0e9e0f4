#pragma once

#include "core/state/provider_container.h"

namespace vantorel::app {

// The window's one provider container, made on first use and kept for the
// life of the window. The root view runs inside it; the method handler, the
// sign-in listener and the deep-link step reach providers through it.
state::ProviderContainer& container();

} // namespace vantorel::app
