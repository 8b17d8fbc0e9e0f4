/*
 * Climbs from a widget to the nearest SnackBarHost; dynamic_cast is needed because that interface
 * is not a QObject.
 */
#include "common/services/snack_bar_host.h"

#include <QWidget>

namespace vantorel::common {

SnackBarHost* findSnackBarHost(QWidget* context)
{
    for (QWidget* widget = context; widget; widget = widget->parentWidget()) {
        if (auto* host = dynamic_cast<SnackBarHost*>(widget))
            return host;
    }
    return nullptr;
}

} // namespace vantorel::common
