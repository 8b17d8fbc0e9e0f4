#include "app/window_setup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vantorel::app {

namespace {
constexpr QSize initialWindowSize(1280, 720);
constexpr QSize minimumWindowSize(600, 600);
} // namespace

void setMainWindowFlags(QWidget& window)
{
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                          Qt::WindowCloseButtonHint);
}

void configureWindow(QWidget& window)
{
    setMainWindowFlags(window);
    window.setWindowState(window.windowState() &
                          ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));

    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();

    // The opening size first, capped to the display and never under the
    // minimum, so that the window is centred at the size it will have.
    window.setMinimumSize(minimumWindowSize);
    QSize opening = initialWindowSize;
    if (screen)
        opening = opening.boundedTo(screen->availableGeometry().size());
    window.resize(opening.expandedTo(window.minimumSize()));

    if (screen) {
        const QRect area = screen->availableGeometry();
        const QSize size = window.size();
        window.move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }

    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace vantorel::app
