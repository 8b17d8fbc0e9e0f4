#pragma once

class QWidget;

namespace vantorel::app {

// Sets up and shows the main window: a normal title bar with its buttons, out
// of full screen, maximised or minimised state, opening at 1280 by 720 (at
// most the screen's free area, at least 600 by 600), centred on the screen
// under the pointer (the primary screen when none is), in the taskbar, shown
// and focused.
void configureWindow(QWidget& window);

// The main window's title bar flags alone. Changing them polishes every
// widget inside again, so the window gets them when made, before its
// contents; configureWindow sets the same ones, which changes nothing then.
void setMainWindowFlags(QWidget& window);

// Gives the hidden window its opening size and paints it once off screen, so
// that its layout, fonts and icons are ready when configureWindow shows it.
void prepareWindow(QWidget& window);

} // namespace vantorel::app
