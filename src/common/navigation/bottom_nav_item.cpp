#include "common/navigation/bottom_nav_item.h"

#include "common/navigation/unread_badge.h"

namespace vantorel::common {

BottomNavItem::BottomNavItem(const QString& glyph, const QString& label, bool showLabel, std::function<void()> onTap,
                             QWidget* parent)
    : QToolButton(parent), showLabel_(showLabel)
{
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    setText(showLabel ? glyph + QLatin1Char('\n') + label : glyph);
    if (!showLabel)
        setToolTip(label);
    setAccessibleName(label);
    setSizePolicy(showLabel ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(showLabel ? 56 : 48);
    if (!showLabel)
        setFixedWidth(56);
    connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    setSelected(false);
}

void BottomNavItem::setSelected(bool selected, const QString& selectedColor)
{
    selected_ = selected;
    const QString color = selected ? selectedColor : QStringLiteral("#9E9E9E");
    const int glyphSize = showLabel_ ? 12 : 22;
    setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: %2px; }"
                                 "QToolButton:hover { background: rgba(255, 255, 255, 0.08); border-radius: 8px; }")
                      .arg(color)
                      .arg(glyphSize));
}

void BottomNavItem::setBadge(UnreadBadge* badge)
{
    badge_ = badge;
    badge_->setParent(this);
    badge_->place();
}

void BottomNavItem::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    if (badge_)
        badge_->place();
}

} // namespace vantorel::common
