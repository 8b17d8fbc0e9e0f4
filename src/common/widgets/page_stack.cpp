/*
 * Walks up from a widget through its parents to the nearest one that is also a page stack.
 */
#include "common/widgets/page_stack.h"

#include <QWidget>

namespace vantorel::common {

PageStack* PageStack::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* stack = dynamic_cast<PageStack*>(const_cast<QWidget*>(w)))
            return stack;
    }
    return nullptr;
}

} // namespace vantorel::common
