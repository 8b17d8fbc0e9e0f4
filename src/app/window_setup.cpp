#include "app/window_setup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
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

namespace {

QScreen* openingScreen()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The opening size, capped to the display and never under the minimum.
void sizeWindow(QWidget& window, QScreen* screen)
{
    window.setMinimumSize(minimumWindowSize);
    QSize opening = initialWindowSize;
    if (screen)
        opening = opening.boundedTo(screen->availableGeometry().size());
    window.resize(opening.expandedTo(window.minimumSize()));
}

} // namespace

void prepareWindow(QWidget& window)
{
    QScreen* screen = openingScreen();
    sizeWindow(window, screen);
    QImage frame(window.size() * (screen ? screen->devicePixelRatio() : 1.0), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(screen ? screen->devicePixelRatio() : 1.0);
    window.render(&frame);
}

void configureWindow(QWidget& window)
{
    setMainWindowFlags(window);
    window.setWindowState(window.windowState() &
                          ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));

    // The opening size first, so that the window is centred at the size it will have.
    QScreen* screen = openingScreen();
    sizeWindow(window, screen);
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
