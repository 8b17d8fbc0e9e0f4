#pragma once

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::app {

// Puts into a window's container the screens that a feature shows of another
// feature built on it: the notes screen's chat panel comes from the chat
// workspaces.
void provideFeatureSeams(state::ProviderContainer& container);

} // namespace vantorel::app
