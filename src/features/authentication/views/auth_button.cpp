#include "features/authentication/views/auth_button.h"

#include "common/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantorel::authentication {

AuthButton::AuthButton(QString label, QString icon, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), icon_(std::move(icon))
{
    setFixedSize(250, 50);
    setCursor(Qt::PointingHandCursor);
}

void AuthButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
    p.setBrush(common::themecolors::lightBlue);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRect inner = rect().adjusted(14, 14, -14, -14);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPixelSize(20);
    p.setFont(f);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, icon_);
    f.setWeight(QFont::Medium);
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(inner, Qt::AlignCenter, label_);
}

void AuthButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void AuthButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

} // namespace vantorel::authentication
