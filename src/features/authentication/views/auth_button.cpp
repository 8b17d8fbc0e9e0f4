/*
 * Draws a fixed-size button with an icon at the left and a centred label, and emits tapped() when
 * the left mouse button is released inside it.
 */
#include "features/authentication/views/auth_button.h"

#include "common/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantorel::authentication {

AuthButton::AuthButton(QString label, common::icons::Glyph icon, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), icon_(icon)
{
    setFixedSize(250, 50);
    setCursor(Qt::PointingHandCursor);
}

void AuthButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(common::themecolors::grey300, 1));
    p.setBrush(common::themecolors::lightBlue);
    // Half a pixel in on each side, the 1-pixel outline falls on whole pixels instead of blurring
    // over two.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // 250 by 50 less 14 on each side leaves 222 by 22, hence a 22-pixel icon.
    const QRect inner = rect().adjusted(14, 14, -14, -14);
    const int iconSide = inner.height();
    p.drawPixmap(QRect(inner.left(), inner.top(), iconSide, iconSide),
                 common::icons::pixmap(icon_, iconSide, Qt::white, devicePixelRatioF()));
    p.setPen(Qt::white);
    QFont f = font();
    f.setWeight(QFont::Medium);
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(inner, Qt::AlignCenter, label_);
}

void AuthButton::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would go on to the parent, and the release would not come here.
    event->accept();
}

void AuthButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace vantorel::authentication
