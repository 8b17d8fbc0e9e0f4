/*
 * Builds the combo box that picks a model, in a command-screen look and a panel look.
 * createModelDropdown fills it from labels(), selects the current label and sets its colours
 * through a style sheet. That sheet switches off the style's own arrow, so that paintEvent can
 * draw the icon in its place. The caller's callback is connected last, after the first selection
 * is made.
 */
#include "common/model_picker/model_dropdown.h"

#include "common/ai_services/llm_model_service.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/window_compositing.h"

#include <QAbstractItemView>
#include <QListView>
#include <QPainter>
#include <QStyleOptionComboBox>

namespace vantorel::common::ai {

namespace {

// The picker's looks.
constexpr int kArrowSize = 24;
constexpr int kListRadius = 10;
constexpr int kPanelTextSize = 12;
constexpr int kPanelArrowSize = 18;

// name() gives "#rrggbb", so an alpha value is dropped.
QString css(const QColor& c) { return c.name(); }

// In the command screen's open list the current label is white and the others grey.
void markCurrent(QComboBox* box)
{
    // Goes over every row, because the one that was current before must turn grey again.
    for (int i = 0; i < box->count(); ++i)
        box->setItemData(i, i == box->currentIndex() ? QColor(Qt::white) : themecolors::grey, Qt::ForegroundRole);
}

} // namespace

ModelDropdown::ModelDropdown(QColor arrowColor, int arrowSize, bool roundedList, QWidget* parent)
    : QComboBox(parent), arrowColor_(std::move(arrowColor)), arrowSize_(arrowSize)
{
    setView(new QListView(this)); // a plain list, so the style sheet reaches its items
    if (roundedList) {
        // The list's own corners show only on a frameless, see-through popup
        // window, and only where windows are composited (else it would be black).
        QWidget* popup = view()->window();
        // Done while the popup is still hidden, since setWindowFlags hides a visible widget. The
        // flags already set are kept, as they make the window a popup.
        popup->setWindowFlags(popup->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        if (windowsComposite())
            popup->setAttribute(Qt::WA_TranslucentBackground);
    }
}

void ModelDropdown::paintEvent(QPaintEvent* event)
{
    // The base class paints the frame and the label first, so the arrow ends up on top.
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect area = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // QRect::center rounds down and the + 1 makes up for it: an area 24 wide from x = 0 has its
    // centre at 11, and a 24-pixel icon lands at 11 - 12 + 1 = 0.
    const QRect target(area.center().x() - arrowSize_ / 2 + 1, area.center().y() - arrowSize_ / 2 + 1, arrowSize_, arrowSize_);
    QPainter painter(this);
    painter.drawPixmap(target, icons::pixmap(icons::material::arrowDropDown, arrowSize_, arrowColor_, devicePixelRatioF()));
}

// The box comes back without a parent, so the caller must place it in a widget or delete it.
// isDarkTheme makes a difference only in the panel look.
QComboBox* LLMModelService::createModelDropdown(std::function<void(const QString&)> onChanged, const QString& currentLabel,
                                                ModelDropdownOptions options)
{
    const bool dark = options.isDarkTheme;
    const QColor text = options.isCommandScreen || dark ? QColor(Qt::white) : QColor(Qt::black);
    auto* box = options.isCommandScreen ? new ModelDropdown(themecolors::grey, kArrowSize, true)
                                        : new ModelDropdown(text, kPanelArrowSize, false);
    box->addItems(labels());
    // An unknown label gives -1 and falls back to the first row, without a call to onChanged. With
    // no labels at all the box stays unselected.
    box->setCurrentIndex(std::max(0, int(labels().indexOf(currentLabel))));
    box->setFocusPolicy(Qt::StrongFocus);
    box->setAccessibleName(QStringLiteral("model"));

    if (options.isCommandScreen) {
        box->setObjectName(QStringLiteral("modelDropdownCommand"));
        // The list rule names no text colour, since markCurrent gives each row its own.
        box->setStyleSheet(QStringLiteral(
            "QComboBox { color: white; background: transparent; border: none; padding: 2px 4px; }"
            "QComboBox::drop-down { border: none; width: %1px; } QComboBox::down-arrow { image: none; }"
            "QComboBox QAbstractItemView { background: %2; border: none; border-radius: %3px; padding: 4px;"
            " selection-background-color: %4; outline: none; }")
                               .arg(kArrowSize)
                               .arg(css(themecolors::grey800))
                               .arg(kListRadius)
                               .arg(css(themecolors::grey700)));
        // The signal is connected only after this, so the rows get their first colours from a
        // direct call.
        markCurrent(box);
        QObject::connect(box, &QComboBox::currentIndexChanged, box, [box] { markCurrent(box); });
    } else {
        box->setObjectName(QStringLiteral("modelDropdownPanel"));
        const QColor list = dark ? themecolors::grey700 : themecolors::grey300;
        // arg() replaces every copy of the lowest marker, so the first call fills all three places
        // of %1. The arrow column is 18 + 4 = 22 pixels wide, which leaves 2 on either side of the
        // icon.
        box->setStyleSheet(QStringLiteral(
            "QComboBox { color: %1; font-size: %2px; background: transparent; border: none; padding: 2px 4px; }"
            "QComboBox::drop-down { border: none; width: %5px; } QComboBox::down-arrow { image: none; }"
            "QComboBox QAbstractItemView { color: %1; background: %3; font-size: %2px; border: none; outline: none;"
            " selection-background-color: %4; selection-color: %1; }")
                               .arg(css(text))
                               .arg(kPanelTextSize)
                               .arg(css(list))
                               .arg(css(dark ? themecolors::grey800 : themecolors::grey))
                               .arg(kPanelArrowSize + 4));
    }
    // activated fires for the user's own picks, not for setCurrentIndex. It also fires when the
    // same row is picked again, so onChanged may get the label already in use.
    QObject::connect(box, &QComboBox::activated, box, [box, onChanged = std::move(onChanged)](int index) {
        if (onChanged)
            onChanged(box->itemText(index));
    });
    return box;
}

} // namespace vantorel::common::ai
