#pragma once

#include "common/theme/app_icons.h"

#include <QColor>
#include <QToolButton>
#include <functional>

namespace vantorel::app {

class UnreadBadge;

// One entry of the navigation: its icon (over its label in the bottom bar),
// highlighted while selected; a click runs the entry's action.
class BottomNavItem : public QToolButton {
    Q_OBJECT
public:
    BottomNavItem(common::icons::Glyph glyph, const QString& label, bool showLabel, std::function<void()> onTap,
                  QWidget* parent = nullptr);

    // Selected entries are white; `selectedColor` overrides that (the rail's blue ones).
    void setSelected(bool selected, const QColor& selectedColor = Qt::white);
    bool isSelected() const { return selected_; }

    // The badge shown at the upper right corner (owned by the item).
    void setBadge(UnreadBadge* badge);
    UnreadBadge* badge() const { return badge_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    common::icons::Glyph glyph_;
    bool showLabel_;
    bool selected_ = false;
    UnreadBadge* badge_ = nullptr;
};

} // namespace vantorel::app
