/*
 * A navigation button in two shapes: icon over label, or a larger icon alone with the label as
 * tooltip. The constructor fixes the shape, and setSelected then recolours icon and text together.
 * An optional badge sits on top as a child and is placed again at each resize.
 */
#include "common/navigation/bottom_nav_item.h"

#include "common/navigation/unread_badge.h"
#include "common/theme/app_theme.h"

namespace vantorel::common {

namespace {
constexpr int railIconSize = 26;
constexpr int bottomIconSize = 22;
constexpr int labelPixelSize = 11;
} // namespace

BottomNavItem::BottomNavItem(icons::Glyph glyph, const QString& label, bool showLabel, std::function<void()> onTap,
                             QWidget* parent)
    : QToolButton(parent), glyph_(glyph), showLabel_(showLabel)
{
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
    if (showLabel) {
        setText(label);
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setIconSize(QSize(bottomIconSize, bottomIconSize));
    } else {
        setToolTip(label);
        setToolButtonStyle(Qt::ToolButtonIconOnly);
        setIconSize(QSize(railIconSize, railIconSize));
    }
    setAccessibleName(label);
    // The labelled shape shares out the width of its row, while the icon-only one is fixed at 56
    // by 48.
    setSizePolicy(showLabel ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(showLabel ? 56 : 48);
    if (!showLabel)
        setFixedWidth(56);
    connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    // Gives the button its first icon and style sheet, which nothing above has set.
    setSelected(false);
}

void BottomNavItem::setSelected(bool selected, const QColor& selectedColor)
{
    selected_ = selected;
    const QColor color = selected ? selectedColor : themecolors::grey;
    // An icon carries its colour in its pixels, so it is made anew from the glyph at each change.
    setIcon(icons::icon(glyph_, color));
    setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: %2px; "
                                 "padding: 2px; }"
                                 "QToolButton:hover { background: rgba(255, 255, 255, 0.08); border-radius: 8px; }")
                      .arg(color.name())
                      .arg(labelPixelSize));
}

void BottomNavItem::setBadge(UnreadBadge* badge)
{
    // The badge must not be null. As a child it is deleted along with the button.
    badge_ = badge;
    badge_->setParent(this);
    badge_->place();
}

void BottomNavItem::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    // A resize can come before a badge is set, or without one.
    if (badge_)
        badge_->place();
}

} // namespace vantorel::common
