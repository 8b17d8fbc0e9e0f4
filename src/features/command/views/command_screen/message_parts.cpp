/*
 * Empties a layout from the front, so the kept items are the trailing ones; items are deleted at
 * once, their widgets through the event loop.
 */
#include "features/command/views/command_screen/message_parts.h"

#include <QLayout>
#include <QWidget>

namespace vantorel::command {

void clearLayout(QLayout* layout, int keep)
{
    while (layout->count() > keep) {
        QLayoutItem* item = layout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace vantorel::command
