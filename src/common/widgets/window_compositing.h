#pragma once

#include <optional>

namespace vantorel::common {

// Whether the desktop composites top-level windows, so that a see-through
// window (a dialog's rounded card with its shadow, a rounded pop-up list)
// shows what lies behind it. On X11 only while a compositing manager runs:
// without one a see-through window shows black where it should be clear.
// Every other platform composites.
bool windowsComposite();

// Tests: the answer to give (nullopt: ask the platform again).
void setWindowsCompositeOverride(std::optional<bool> composite);

} // namespace vantorel::common
