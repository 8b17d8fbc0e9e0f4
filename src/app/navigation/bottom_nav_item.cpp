/*
 * Implements a navigation button in one of two shapes fixed at construction: a stretching one with
 * its text under the icon, or a 56 by 48 pixel one that shows the label as a tooltip. setSelected
 * rebuilds the icon and the stylesheet for each state. A badge given to setBadge becomes a child
 * of the button and is placed again on every resize.
 */
#include "app/navigation/bottom_nav_item.h"

#include "app/navigation/unread_badge.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

namespace vantorel::app {

namespace {
constexpr int railIconSize = 26;
constexpr int bottomIconSize = 22;
constexpr int labelPixelSize = 11;
} // namespace

BottomNavItem::BottomNavItem(common::icons::Glyph glyph, const QString& label, bool showLabel, std::function<void()> onTap,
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
    // Set for both shapes, so assistive tools get the label even where no text is shown.
    setAccessibleName(label);
    setSizePolicy(showLabel ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedHeight(showLabel ? 56 : 48);
    if (!showLabel)
        setFixedWidth(56);
    // Calling an empty std::function throws, so an item without an action just ignores the click.
    connect(this, &QToolButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    // Gives the item its first icon and stylesheet; nothing above sets them.
    setSelected(false);
}

void BottomNavItem::setSelected(bool selected, const QColor& selectedColor)
{
    selected_ = selected;
    const QColor color = selected ? selectedColor : common::themecolors::grey;
    // The icon is made in the state's colour because the stylesheet's colour reaches only the
    // text.
    setIcon(common::icons::icon(glyph_, color));
    // The hover colour is written as HexArgb to keep its alpha, which a plain name() would drop.
    setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; font-size: %2px; "
                                 "padding: 2px; }"
                                 "QToolButton:hover { background: %3; border-radius: 8px; }")
                      .arg(color.name())
                      .arg(labelPixelSize)
                      .arg(common::palette::navigationHover.name(QColor::HexArgb)));
}

void BottomNavItem::setBadge(UnreadBadge* badge)
{
    // The badge must not be null, as it is used at once. Being a child, it is deleted with the
    // button.
    badge_ = badge;
    badge_->setParent(this);
    badge_->place();
}

void BottomNavItem::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    // A resize can come before a badge is set, or without one ever being set.
    if (badge_)
        badge_->place();
}

} // namespace vantorel::app
