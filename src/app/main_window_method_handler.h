#pragma once

#include "core/state/provider_container.h"
#include "platform/window_channel/window_channel.h"

#include <QPointer>
#include <QWidget>

namespace vantorel::app {

// The main window's answers to calls from tasks windows (it does not read
// their arguments) and from a second start of the application:
//   "todo-toggle", "tasks-mutated" -> the project list reloads; {"status": "ack"}
//   "request-focus"                -> the main window comes forward; {"status": "focused"}
//   "open-link" {"url"}            -> the link is taken as a "--url=" argument at start, and
//                                     the window comes forward; {"status": "opened"} or
//                                     {"status": "ignored"} for a link outside the release site
//   anything else                  -> no answer, nothing changes
platform::WindowMethodHandler mainWindowMethodHandler(state::ProviderContainer& container, QPointer<QWidget> mainWindow);

} // namespace vantorel::app
