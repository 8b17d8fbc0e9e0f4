/*
 * Shows the slash commands as a scrolling list and reports the chosen one by signal; it neither
 * runs a command nor hides itself. One index, selected_, is shared by keyboard and pointer, and
 * the rows ask for it when they paint. Arrow keys change it and then scroll it into view, while
 * pointer events pass from a row through pointerOver and never scroll. Row positions are computed
 * from the index and rowHeight, so rows must keep that height and the order of slashCommands().
 */
#include "features/notes/views/widgets/slash_command_menu.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

namespace {

const QColor cardColor(0x42, 0x42, 0x42);
const QColor borderColor(0x75, 0x75, 0x75);
const QColor highlightColor(0x61, 0x61, 0x61);
const QColor barColor(0x64, 0xB5, 0xF6);

// Matched to slashCommands() by position, so both must be reordered together; index 3, for
// example, pairs the rule icon with "Divider".
const std::array<icons::Glyph, 13> commandIcons{
    icons::material::title,        icons::material::title,        icons::material::title,
    icons::material::horizontalRule, icons::material::tableChart, icons::material::image,
    icons::material::link,         icons::material::web,          icons::material::listBulleted,
    icons::material::listNumbered, icons::material::checkBox,     icons::material::formatQuote,
    icons::material::code};

// One entry: icon, gap, title; the highlighted one lighter with a blue bar.
class SlashRow : public QWidget {
public:
    // The menu is only the first parent, as the menu's constructor moves the row into the scrolled
    // list. That is why menu_ is kept separately and not taken from parentWidget().
    SlashRow(int index, SlashCommandMenu* menu) : QWidget(menu), index_(index), menu_(menu)
    {
        setObjectName(QStringLiteral("slashCommand_") + slashCommands()[index].command);
        setFixedHeight(SlashCommandMenu::rowHeight);
        setAttribute(Qt::WA_Hover);
        // Without tracking, move events would arrive only while a button is held.
        setMouseTracking(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        auto* icon = new QLabel(this);
        icon->setPixmap(icons::pixmap(commandIcons[index], 20, Qt::white, devicePixelRatioF()));
        icon->setFixedSize(20, 20);
        auto* title = new QLabel(slashCommands()[index].title, this);
        title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; background: transparent;"));
        row->addWidget(icon);
        row->addWidget(title, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const bool on = menu_->selectedIndex() == index_;
        p.fillRect(rect(), on ? highlightColor : cardColor);
        if (on)
            p.fillRect(QRect(0, 0, 3, height()), barColor);
    }
    void enterEvent(QEnterEvent* e) override { menu_->pointerOver(index_, e->globalPosition()); }
    // Needed besides enterEvent: when pointerOver ignores an enter caused by scrolling, a later
    // real move within the same row can still select it.
    void mouseMoveEvent(QMouseEvent* e) override { menu_->pointerOver(index_, e->globalPosition()); }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Sends this row's own command on the press, whatever the keyboard has selected.
        if (e->button() == Qt::LeftButton)
            emit menu_->commandChosen(slashCommands()[index_].command);
    }

private:
    int index_;
    SlashCommandMenu* menu_;
};

} // namespace

// Built once on the first call and shared. The position in the array is the index used by the
// rows, the icons and selected_.
const std::array<SlashCommand, 13>& slashCommands()
{
    static const std::array<SlashCommand, 13> all{{
        {QStringLiteral("Heading 1"), QStringLiteral("h1")},
        {QStringLiteral("Heading 2"), QStringLiteral("h2")},
        {QStringLiteral("Heading 3"), QStringLiteral("h3")},
        {QStringLiteral("Divider"), QStringLiteral("divider")},
        {QStringLiteral("Table"), QStringLiteral("table")},
        {QStringLiteral("Insert Image"), QStringLiteral("image")},
        {QStringLiteral("Link Note (@)"), QStringLiteral("notelink")},
        {QStringLiteral("Insert Web Link"), QStringLiteral("link")},
        {QStringLiteral("Bullet List"), QStringLiteral("bullet")},
        {QStringLiteral("Numbered List"), QStringLiteral("numbered")},
        {QStringLiteral("Checkbox"), QStringLiteral("checkbox")},
        {QStringLiteral("Quote"), QStringLiteral("quote")},
        {QStringLiteral("Code Block"), QStringLiteral("code")},
    }};
    return all;
}

// False for the inserting commands, such as "table", and equally for unknown text.
bool isFormattingSlashCommand(const QString& command)
{
    static const QStringList formatting{QStringLiteral("h1"),       QStringLiteral("h2"),       QStringLiteral("h3"),
                                        QStringLiteral("bullet"),   QStringLiteral("numbered"), QStringLiteral("checkbox"),
                                        QStringLiteral("quote"),    QStringLiteral("code")};
    return formatting.contains(command);
}

SlashCommandMenu::SlashCommandMenu(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("slashCommandMenu"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    const int rows = int(slashCommands().size());
    // Thirteen rows of 48 px make 624, so the height is capped at 300; the 2 extra pixels are the
    // 1 px margins at top and bottom, where the border shows. The name width is the class constant
    // here, not QWidget::width().
    setFixedSize(width, std::min(maxHeight, rows * rowHeight) + 2);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the focus on the menu, whose keyPressEvent handles the arrows.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: %1; }")
                               .arg(common::themecolors::grey800.name()));
    auto* list = new QWidget(scroll_);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < rows; ++i) {
        auto* row = new SlashRow(i, this);
        row->setParent(list);
        column->addWidget(row);
        rows_.append(row);
    }
    scroll_->setWidget(list);
    scroll_->setWidgetResizable(true);
    outer->addWidget(scroll_);
    scrollAnimation_ = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
    scrollAnimation_->setDuration(scrollMs);
    scrollAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
}

// Does no range check, so callers must pass 0 to 12; Enter later indexes the commands with it. The
// early return avoids repainting on each mouse move within one row. Scrolling is left to the
// caller.
void SlashCommandMenu::setSelectedIndex(int index)
{
    if (index == selected_)
        return;
    selected_ = index;
    for (QWidget* row : rows_)
        row->update();
}

void SlashCommandMenu::pointerOver(int index, const QPointF& globalPosition)
{
    // A row that slides under a resting pointer (the list scrolled) leaves the keyboard's choice alone.
    if (QLineF(pointer_, globalPosition).length() < 1.0)
        return;
    // Updated only when a move counts, so slow movement adds up: three steps of 0.4 px in one
    // direction are measured as 0.4, 0.8 and 1.2, and the third selects.
    pointer_ = globalPosition;
    setSelectedIndex(index);
}

// Resets only the pointer position; the selection and scroll offset stay as they were at the last
// showing.
void SlashCommandMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    pointer_ = QCursor::pos(); // a pointer resting where the menu opens selects nothing
}

int SlashCommandMenu::scrollOffset() const
{
    return scroll_->verticalScrollBar()->value();
}

// Scrolls just far enough to show the whole selected row. In a 300 px view at offset 0, row 6
// spans 288 to 336, so the target is 36; wrapping to row 12 gives 624 - 300 = 324.
void SlashCommandMenu::scrollToSelected()
{
    const int view = scroll_->viewport()->height();
    const int y = selected_ * rowHeight;
    // During an animation, measures from where it will end. If Up has just wrapped from row 0 to
    // 12 and Down follows at once, the live offset may still be near 0; measured from there, row 0
    // could seem visible while the list runs on to 324.
    const int o = scrollAnimation_->state() == QAbstractAnimation::Running ? scrollTarget_ : scrollOffset();
    int target = o;
    if (y < o)
        target = y;
    else if (y + rowHeight > o + view)
        target = y + rowHeight - view;
    if (target == o)
        return;
    scrollTarget_ = target;
    scrollAnimation_->stop();
    // Starts from the live offset, so a change of target midway does not make the list jump.
    scrollAnimation_->setStartValue(scrollOffset());
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

void SlashCommandMenu::keyPressEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat()) {
        event->accept(); // held keys move once
        return;
    }
    const int count = int(slashCommands().size());
    switch (event->key()) {
    case Qt::Key_Down:
        setSelectedIndex((selected_ + 1) % count);
        scrollToSelected();
        return;
    case Qt::Key_Up:
        // Adding count before subtracting keeps the remainder from going negative: 0 gives 12.
        setSelectedIndex((selected_ + count - 1) % count);
        scrollToSelected();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: emit commandChosen(slashCommands()[selected_].command); return;
    case Qt::Key_Escape: emit dismissed(); return;
    // Bypasses QWidget::keyPressEvent, which would ignore the key and let it travel to the parent.
    default: event->accept(); return; // typing does not reach the editor
    }
}

void SlashCommandMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half pixel inset centres the 1 px pen on the edge pixels, so the border is not cut off
    // at the widget's rim.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, cardColor);
    p.setPen(QPen(borderColor, 1));
    p.drawPath(card);
}

} // namespace vantorel::notes
