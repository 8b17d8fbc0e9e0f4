/*
 * Clears just the minimised flag first, so a maximised window comes back maximised, then shows and
 * activates it.
 */
#include "common/widgets/bring_forward.h"

#include <QWidget>

namespace vantorel::common {

void bringForward(QWidget& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace vantorel::common
