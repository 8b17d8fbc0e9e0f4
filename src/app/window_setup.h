#pragma once

class QWidget;

namespace vantorel::app {

// Sets up and shows the main window: a normal title bar with its buttons, out
// of full screen, maximised or minimised state, opening at 1280 by 720 (at
// most the screen's free area, at least 600 by 600), centred on the screen
// under the pointer (the primary screen when none is), in the taskbar, shown
// and focused.
void configureWindow(QWidget& window);

} // namespace vantorel::app
