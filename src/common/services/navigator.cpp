/*
 * Climbs a widget's parents to the nearest Navigator; a null widget ends the loop at once and
 * gives null.
 */
#include "common/services/navigator.h"

namespace vantorel::common {

Navigator* Navigator::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w)))
            return navigator;
    }
    return nullptr;
}

} // namespace vantorel::common
