/*
 * Paints a strip and turns mouse movement over it into horizontal steps for a callback. A press
 * records the pointer's x, and each move hands on the difference and records the new x.
 */
#include "features/notes/views/note_screen/drag_divider.h"

#include "common/theme/app_theme.h"
#include "features/notes/views/note_screen/note_screen_style.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantorel::notes {

DragDivider::DragDivider(const QString& name, bool grip, std::function<void(double)> onDrag, QWidget* parent)
    : QWidget(parent), grip_(grip), onDrag_(std::move(onDrag))
{
    setObjectName(name);
    setCursor(Qt::SplitHCursor);
}

void DragDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), style::divider);
    if (!grip_)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(common::themecolors::grey600);
    p.drawRoundedRect(QRectF((width() - 4) / 2.0, (height() - 40) / 2.0, 4, 40), 2, 2);
}

void DragDivider::mousePressEvent(QMouseEvent* event) { last_ = event->globalPosition().x(); }

void DragDivider::mouseMoveEvent(QMouseEvent* event)
{
    // Global x, because the strip may itself move during the drag. A press at 500, then 490 and
    // 470, reports -10 and -20.
    const double x = event->globalPosition().x();
    onDrag_(x - last_);
    last_ = x;
}

} // namespace vantorel::notes
