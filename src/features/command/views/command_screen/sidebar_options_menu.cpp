/*
 * Shows a two-item popup as a child layer that covers its window, so that a press outside the box
 * can be caught and taken as a dismissal. The constructor builds the box, places it through
 * boxPosition() and filters the window's events to follow its size. Item clicks and outside
 * presses all end in close(), which hides the layer, announces it and schedules its deletion, so a
 * menu object serves for one opening.
 */
#include "features/command/views/command_screen/sidebar_options_menu.h"

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace {

constexpr int leftOfAnchor = 140;
constexpr int rightRoom = 150;
constexpr int rightInset = 160;
constexpr int bottomRoom = 120;
constexpr int raiseNearBottom = 30;

QPushButton* menuItem(const QString& objectName, const common::icons::Glyph& glyph, const QString& text,
                      const QColor& color, QWidget* parent)
{
    auto* item = new QPushButton(common::icons::icon(glyph, color), text, parent);
    item->setObjectName(objectName);
    item->setFlat(true);
    item->setIconSize({18, 18});
    item->setCursor(Qt::PointingHandCursor);
    item->setFixedHeight(36);
    item->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 0 12px; border: none; font-size: 13px; }"
                                       "QPushButton:hover { background: %2; }")
                            .arg(color.name(), common::palette::commandRoomHover.name(QColor::HexArgb)));
    return item;
}

} // namespace

// Each edge is tested on its own. In a 1000 x 800 window the anchor (200, 100) gives (60, 100). At
// (995, 700) the left edge would be 855, and 855 + 150 passes 1000, so it becomes 840; 700 + 120
// passes 800, so the top becomes 670.
QPoint SidebarOptionsMenu::boxPosition(QPoint anchor, QSize windowSize)
{
    int left = anchor.x() - leftOfAnchor;
    int top = anchor.y();
    if (left + rightRoom > windowSize.width())
        left = windowSize.width() - rightInset;
    if (anchor.y() + bottomRoom > windowSize.height())
        top = anchor.y() - raiseNearBottom;
    return {left, top};
}

SidebarOptionsMenu::SidebarOptionsMenu(QWidget* window, QPoint anchor, std::function<void()> onRename,
                                       std::function<void()> onDelete)
    : QWidget(window)
{
    setObjectName(QStringLiteral("roomOptionsMenu"));
    // The layer starts at the window's origin, so window coordinates such as the anchor can be
    // used unchanged to move the box inside it.
    setGeometry(window->rect());
    window->installEventFilter(this);

    box_ = new QFrame(this);
    box_->setObjectName(QStringLiteral("roomOptionsBox"));
    box_->setStyleSheet(QStringLiteral("QFrame#roomOptionsBox { background: %1; border-radius: 8px; }")
                            .arg(common::palette::commandMenu.name()));
    auto* shadow = new QGraphicsDropShadowEffect(box_);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(common::palette::commandMenuShadow);
    box_->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(box_);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    QPushButton* rename = menuItem(QStringLiteral("roomRename"), common::icons::material::edit, QStringLiteral("이름 바꾸기"), Qt::white, box_);
    QPushButton* remove = menuItem(QStringLiteral("roomDelete"), common::icons::material::deleteIcon, QStringLiteral("삭제하기"),
                                   common::themecolors::red, box_);
    column->addWidget(rename);
    column->addWidget(remove);
    box_->setFixedWidth(boxWidth);
    // The width is fixed first, so this settles the height: two 36-pixel items and margins of 4
    // above and below make 80.
    box_->adjustSize();
    box_->move(boxPosition(anchor, window->size()));

    // The item's action runs, then the menu goes.
    connect(rename, &QPushButton::clicked, this, [this, onRename = std::move(onRename)] {
        // Hides the menu and emits closed() before the callback starts. Deletion is only
        // scheduled, so the callback held by this lambda still exists for the next line.
        close();
        onRename();
    });
    connect(remove, &QPushButton::clicked, this, [this, onDelete = std::move(onDelete)] {
        close();
        onDelete();
    });
}

void SidebarOptionsMenu::mousePressEvent(QMouseEvent* event)
{
    if (!box_->geometry().contains(event->position().toPoint()))
        close();
    // Accepted inside and outside the box alike, so that the press does not travel on to the
    // window below. A press on the box's own margin arrives here too and leaves the menu open.
    event->accept();
}

bool SidebarOptionsMenu::eventFilter(QObject* watched, QEvent* event)
{
    // A child without a layout does not grow with its parent, so the layer is refitted here. The
    // box keeps its place, and the event still goes on to the window.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// Hides QWidget::close() for calls made within this class. deleteLater() is needed because the
// call can come from a click handler of a child button, which must not be destroyed while it is
// still emitting.
void SidebarOptionsMenu::close()
{
    hide();
    emit closed();
    deleteLater();
}

} // namespace vantorel::command
