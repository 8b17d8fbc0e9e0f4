/*
 * Draws a strip of equally wide tabs that scrolls sideways once they no longer fit. The bar owns
 * the tab list and the current index; rebuild() turns them into fresh TabWidgets, and layoutTabs()
 * then sizes these. A tab never changes its title, current mark or theme, so setTabs() and a theme
 * flip go through rebuild(), while a resize only runs layoutTabs(). Clicks travel back through
 * callbacks that carry the tab's index: a tap starts a detached task, a close is called directly.
 */
#include "features/notes/views/widgets/browser_style_tab_bar.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "core/async/detached.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

namespace vantorel::notes {

namespace icons = common::icons;
namespace colors = common::themecolors;
namespace palette = common::palette;

namespace {

// The look of the bar, dark and light.
struct BarLook {
    QColor bar, line, currentTab, otherTab, currentText, otherText;
};
// In both looks the other tabs have the bar's own colour, so only the current tab stands out and
// the line at each tab's right edge separates the rest.
const BarLook darkLook{palette::notesTabBarDark, colors::grey800,   palette::notesTabBarDarkCurrent,
                       palette::notesTabBarDark, Qt::white,        colors::grey400};
const BarLook lightLook{colors::bar, colors::grey300, Qt::white, colors::bar, palette::notesPrimaryText, colors::grey700};

struct Kind {
    icons::Glyph glyph;
    QColor color;
};

// By the type's position: above 1 a canvas, 1 a PDF, else a note.
Kind kindOf(TabType type)
{
    // Rests on the order of the enumerators: moving one in TabType changes the icons without a
    // compile error.
    const int position = int(type);
    if (position > 1)
        return {icons::fa::paintbrush, colors::purple};
    if (position == 1)
        return {icons::fa::filePdf, colors::red};
    return {icons::fa::fileLines, colors::blue};
}

constexpr int sidePadding = 12;
constexpr int verticalPadding = 8;
constexpr int iconSize = 12;
constexpr int closeSize = 14;

} // namespace

// The current mark and the theme are fixed here and colour the text and icons once; changing
// either takes a new widget.
TabWidget::TabWidget(const TabItem& tab, bool current, std::function<void()> onTap, std::function<void()> onClose,
                     bool dark, QWidget* parent)
    : QWidget(parent), current_(current), dark_(dark), onTap_(std::move(onTap))
{
    setObjectName(QStringLiteral("browserTab"));
    setCursor(Qt::PointingHandCursor);
    const BarLook& look = dark ? darkLook : lightLook;
    const QColor text = current ? look.currentText : look.otherText;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sidePadding, verticalPadding, sidePadding, verticalPadding);
    row->setSpacing(8);
    const Kind kind = kindOf(tab.type);
    QColor iconColor = kind.color;
    iconColor.setAlphaF(0.8f);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("browserTabIcon"));
    icons::setLabelIcon(icon, kind.glyph, iconSize, iconColor);
    row->addWidget(icon);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("browserTabTitle"));
    title_->setText(tab.title);
    title_->setToolTip(tab.title);
    title_->setMinimumWidth(0);
    // Ignored keeps the title's length out of the width calculation: the label takes what the icon
    // and close mark leave, a longer title is cut off, and the tooltip holds the full text.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont font = title_->font();
    font.setPixelSize(12);
    font.setWeight(current ? QFont::Medium : QFont::Normal);
    title_->setFont(font);
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, text);
    title_->setPalette(palette);
    row->addWidget(title_, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("browserTabClose"));
    close->setIcon(icons::icon(icons::material::close, text));
    close->setIconSize({closeSize, closeSize});
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    // Called without a check for an empty function, unlike onTap_, so the caller must pass a
    // callable one.
    connect(close, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
    row->addWidget(close);
    close_ = close;
    // The mark keeps its room while hidden, so titles do not shift under the pointer.
    QSizePolicy keep = close_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    close_->setSizePolicy(keep);
    // Has to come after close_ is set, as it works on that pointer.
    showCloseMark();
}

// Asks for the button's own hidden flag, not isVisible(), which would also be false while the bar
// itself is not shown.
bool TabWidget::closeMarkShown() const { return !close_->isHidden(); }

QString TabWidget::title() const { return title_->text(); }

void TabWidget::showCloseMark() { close_->setVisible(current_ || hovered_); }

void TabWidget::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    showCloseMark();
}

void TabWidget::leaveEvent(QEvent*)
{
    hovered_ = false;
    showCloseMark();
}

// Acts on release and only inside the tab, so pressing and then dragging off it cancels the tap.
void TabWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

void TabWidget::paintEvent(QPaintEvent*)
{
    const BarLook& look = dark_ ? darkLook : lightLook;
    QPainter painter(this);
    painter.fillRect(rect(), current_ ? look.currentTab : look.otherTab);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), look.line);
}

BrowserStyleTabBar::BrowserStyleTabBar(QList<TabItem> tabs, int currentIndex, TabTap onTabTap, TabClose onTabClose,
                                       QWidget* parent)
    : QWidget(parent), tabs_(std::move(tabs)), currentIndex_(currentIndex), onTabTap_(std::move(onTabTap)),
      onTabClose_(std::move(onTabClose))
{
    // The style sheet in rebuild() finds the bar and the scroll area by their object names;
    // renaming one here alone loses its styling.
    setObjectName(QStringLiteral("browserStyleTabBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A QWidget subclass without its own painting needs this to draw a style sheet background.
    setAttribute(Qt::WA_StyledBackground);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 1); // the bottom border line
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("browserTabScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The strip keeps its own width instead of being fitted to the viewport, which lets it grow
    // wider and scroll.
    scroll_->setWidgetResizable(false);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hidden, but the bar still holds the range and position that eventFilter() moves.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->viewport()->installEventFilter(this); // the wheel scrolls the strip sideways
    strip_ = new QWidget;
    strip_->setAutoFillBackground(false);
    row_ = new QHBoxLayout(strip_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    row_->setSizeConstraint(QLayout::SetFixedSize);
    scroll_->setWidget(strip_);
    outer->addWidget(scroll_);
    // Comes last because it adds the tabs to strip_ and row_.
    rebuild();
}

void BrowserStyleTabBar::setTabs(QList<TabItem> tabs, int currentIndex)
{
    tabs_ = std::move(tabs);
    currentIndex_ = currentIndex;
    rebuild();
}

// Divides the width evenly, rounding down, then clamps: 1000 pixels for 3 tabs give 333 each
// before the limits apply. The check for no tabs also prevents a division by zero.
int BrowserStyleTabBar::tabWidth(int available, int count)
{
    if (count <= 0)
        return minTabWidth;
    return std::clamp(available / count, minTabWidth, maxTabWidth);
}

// Rounding down keeps unclamped tabs within the bar (3 × 333 = 999 of 1000), so this is true only
// when minTabWidth has raised the width.
bool BrowserStyleTabBar::overflows() const
{
    return tabWidth(width(), int(tabs_.size())) * int(tabs_.size()) > width();
}

// Taken from the lightness of the window colour in the palette: 0 to 127 counts as dark.
bool BrowserStyleTabBar::dark() const { return palette().color(QPalette::Window).lightness() < 128; }

void BrowserStyleTabBar::rebuild()
{
    // Stored before the style sheet is set, since that can send a palette change to changeEvent(),
    // which would otherwise compare with the old value and rebuild again.
    builtDark_ = dark();
    const BarLook& look = builtDark_ ? darkLook : lightLook;
    setStyleSheet(QStringLiteral("#browserStyleTabBar { background: %1; border-bottom: 1px solid %2; }"
                                 "#browserTabScroll { background: transparent; }")
                      .arg(look.bar.name(), look.line.name()));
    for (TabWidget* tab : tabWidgets_) {
        // Deletion waits for the event loop; hiding takes the old tab out of view and out of the
        // row's layout until then.
        tab->hide();
        tab->deleteLater(); // the clicked tab may be the caller
    }
    tabWidgets_.clear();
    for (int i = 0; i < tabs_.size(); ++i) {
        auto* tab = new TabWidget(
            tabs_[i], i == currentIndex_,
            [this, i] {
                // The task holds its own copy of the callback and the index, so it needs neither
                // the tab nor the bar while it runs.
                if (onTabTap_)
                    async::runDetached([tap = onTabTap_, i]() -> QCoro::Task<> { co_await tap(i); }, "switching tabs");
            },
            [this, i] {
                if (onTabClose_)
                    onTabClose_(i);
            },
            dark(), strip_);
        row_->addWidget(tab);
        tabWidgets_.append(tab);
    }
    layoutTabs();
}

void BrowserStyleTabBar::layoutTabs()
{
    const int count = int(tabs_.size());
    const int each = overflows() ? minTabWidth : tabWidth(width(), count);
    // One pixel less than the bar, leaving room for the bottom border line.
    for (TabWidget* tab : tabWidgets_)
        tab->setFixedSize(each, barHeight - 1);
    strip_->adjustSize();
}

// Only the sizes change, so the tab widgets and their hover state survive a resize.
void BrowserStyleTabBar::resizeEvent(QResizeEvent*) { layoutTabs(); }

bool BrowserStyleTabBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        QScrollBar* bar = scroll_->horizontalScrollBar();
        // Sideways movement wins over vertical, and half the delta is applied: a delta of -120 at
        // position 100 moves to 160. setValue() keeps the result within the bar's range.
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()) / 2);
        // Consumes the event, so the scroll area does not handle the same wheel turn as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserStyleTabBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The style sheet below changes the palette too: rebuild only when the theme flips.
    if (event->type() == QEvent::PaletteChange && dark() != builtDark_)
        rebuild();
}

} // namespace vantorel::notes
