#pragma once

class QWidget;

namespace vantorel::common {

// Shows a window (restoring it when minimised), brings it to the front and gives it the focus.
void bringForward(QWidget& window);

} // namespace vantorel::common
