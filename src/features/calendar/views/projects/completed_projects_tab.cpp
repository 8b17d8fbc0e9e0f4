/*
 * Shows the history of completed work and keeps it in step with the projects stream. Each stream
 * value and each change of the hidden set leads to rebuild(), which works out the marked days and
 * the day groups with free functions and replaces the list's widgets as a whole. Day keys tie the
 * two halves together: a tapped date becomes a key, the key finds its group, and the list slides
 * there. A deletion runs from a row through a question into a detached coroutine that does not
 * touch the list, so a row leaves only through a later rebuild().
 */
#include "features/calendar/views/projects/completed_projects_tab.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/projects/confirm_delete.h"
#include "features/calendar/views/projects/hidden_projects.h"
#include "features/calendar/views/projects/projects_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::calendar {

namespace style = projectsstyle;

namespace {

// Used for the calendar and for the stack around it, so switching between message and calendar
// does not move the list below.
constexpr int calendarHeight = 250;
const QColor cellBorder = common::palette::calendarLine;
const QColor todayFill = style::lightBlue;

QToolButton* closeButton(QWidget* parent)
{
    auto* close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("completedDelete"));
    close->setToolTip(QStringLiteral("삭제"));
    close->setAutoRaise(true);
    close->setIcon(common::icons::icon(common::icons::material::close, common::themecolors::grey700));
    close->setIconSize({20, 20});
    // Hidden from the start because the pointer is not over a new row; HoverDelete shows and hides
    // it from then on.
    close->hide();
    return close;
}

QLabel* doneIcon(QWidget* parent)
{
    auto* icon = new QLabel(parent);
    common::icons::setLabelIcon(icon, common::icons::material::checkCircle, 20, style::green);
    return icon;
}

// Runs a confirmed deletion and tells how it went while the tab is there.
void deleteConfirmed(QWidget* context, state::ProviderContainer& container, QString id, bool isProject)
{
    // The tab may be destroyed while the deletion is awaited, hence the QPointer. The container is
    // captured by reference and has to outlive the coroutine.
    async::runDetached(
        [context = QPointer<QWidget>(context), &container, id, isProject]() -> QCoro::Task<> {
            bool deleted = false;
            // A std::exception only leaves `deleted` false, so success and failure meet again
            // below and each gets its own message.
            try {
                ProjectActions actions(container);
                if (isProject)
                    co_await actions.deleteProject(id);
                else
                    co_await actions.deleteTodo(id);
                deleted = true;
            } catch (const std::exception&) {
            }
            // By now the deletion has ended either way; without the tab only the message is
            // dropped.
            if (!context)
                co_return;
            if (deleted)
                common::showSnackBar(context, isProject ? QStringLiteral("프로젝트가 삭제되었습니다.")
                                                        : QStringLiteral("할 일이 삭제되었습니다."),
                                     std::chrono::milliseconds(2000));
            else
                common::showSnackBar(context, isProject ? QStringLiteral("프로젝트 삭제에 실패했습니다.")
                                                        : QStringLiteral("할 일 삭제에 실패했습니다."),
                                     common::SnackBarColor::red, std::chrono::milliseconds(4000));
        },
        "completed delete");
}

// "할 일 삭제" or "프로젝트 삭제" over `host`; a yes deletes.
void askToDelete(QWidget* host, state::ProviderContainer& container, const QString& id, const QString& name,
                 bool isProject)
{
    // The answer comes after this function has returned, so the lambda keeps copies of the id and
    // kind and a guarded pointer to the host.
    confirmDeletion(host, isProject ? Deletable::project : Deletable::todo, name,
                    [self = QPointer<QWidget>(host), &container, id, isProject](bool yes) {
                        if (yes && self)
                            deleteConfirmed(self, container, id, isProject);
                    });
}

// A row or card whose delete button shows only under the pointer.
class HoverDelete : public QFrame {
public:
    using QFrame::QFrame;
    // The hover handlers use this without a check, so a subclass has to set it in its constructor.
    QToolButton* close = nullptr;

protected:
    void enterEvent(QEnterEvent* event) override
    {
        QFrame::enterEvent(event);
        close->show();
    }
    void leaveEvent(QEvent* event) override
    {
        QFrame::leaveEvent(event);
        close->hide();
    }
};

// A completed todo of the default project.
class CompletedTodoListTile : public HoverDelete {
public:
    // `host` asks and reports; it outlives the rows it rebuilds.
    CompletedTodoListTile(const TodoModel& todo, state::ProviderContainer& container, QWidget* host, QWidget* parent)
        : HoverDelete(parent)
    {
        setObjectName(QStringLiteral("completedTodo:") + todo.id);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 8, 6);
        row->setSpacing(16);
        row->addWidget(doneIcon(this));
        auto* text = new common::ElidedLabel(todo.content, this);
        text->setObjectName(QStringLiteral("completedContent"));
        row->addWidget(text, 1);
        close = closeButton(this);
        row->addWidget(close);
        connect(close, &QToolButton::clicked, this, [host, todo, &container] {
            askToDelete(host, container, todo.id, todo.content, false);
        });
    }
};

// A completed project: its title and todo count; a click unfolds its todos.
class CompletedProjectCard : public HoverDelete {
public:
    CompletedProjectCard(const ProjectModel& project, state::ProviderContainer& container, QWidget* host,
                         QWidget* parent)
        : HoverDelete(parent)
    {
        setObjectName(QStringLiteral("completedProject:") + project.id);
        // The property limits the style rule to the card itself. A plain QFrame selector would
        // also match the labels inside, since QLabel is a QFrame, and draw a border around them.
        setProperty("completedCard", true);
        setStyleSheet(QStringLiteral("QFrame[completedCard=\"true\"] { background: white; border: 1px solid %1;"
                                     " border-radius: 12px; }")
                          .arg(style::cardBorder.name()));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header_ = new QWidget(this);
        header_->setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(16, 10, 8, 10);
        row->setSpacing(16);
        auto* icon = new QLabel(header_);
        common::icons::setLabelIcon(icon, common::icons::material::taskAlt, 24, style::green);
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new common::ElidedLabel(project.title, header_);
        title->setObjectName(QStringLiteral("completedTitle"));
        title->setStyleSheet(QStringLiteral("font-weight: bold; border: none;"));
        texts->addWidget(title);
        auto* subtitle = new QLabel(QStringLiteral("완료된 할 일: %1개").arg(project.todos.size()), header_);
        subtitle->setObjectName(QStringLiteral("completedSubtitle"));
        subtitle->setStyleSheet(QStringLiteral("font-size: 12px; color: %1; border: none;").arg(style::grey.name()));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        // The button sits inside the clickable header but handles its own mouse events, so a click
        // on it asks for deletion without unfolding the card.
        close = closeButton(header_);
        row->addWidget(close);
        column->addWidget(header_);

        todos_ = new QWidget(this);
        todos_->setObjectName(QStringLiteral("completedProjectTodos"));
        auto* list = new QVBoxLayout(todos_);
        list->setContentsMargins(30, 0, 30, 8);
        for (const TodoModel& todo : project.todos) {
            auto* line = new QHBoxLayout;
            line->setSpacing(12);
            line->addWidget(doneIcon(todos_));
            auto* text = new common::ElidedLabel(todo.content, todos_);
            text->setStyleSheet(QStringLiteral("border: none;"));
            line->addWidget(text, 1);
            list->addLayout(line);
        }
        // Cards start folded. The state lives only in this widget, so a card that was unfolded is
        // folded again after rebuild() has replaced it.
        todos_->hide();
        column->addWidget(todos_);
        // The header is a plain QWidget without a clicked signal, so the card watches its mouse
        // events. Plain labels ignore theirs, which lets a click on them reach the header too.
        header_->installEventFilter(this);

        connect(close, &QToolButton::clicked, this, [host, project, &container] {
            askToDelete(host, container, project.id, project.title, true);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == header_ && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            todos_->setVisible(!todos_->isVisible());
        return HoverDelete::eventFilter(watched, event);
    }

private:
    QWidget* header_;
    QWidget* todos_;
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(common::themecolors::grey400.name()));
    return line;
}

} // namespace

// Without zero padding the keys do not sort as dates: as text, "2024-10-1" comes before
// "2024-5-7". Anything that needs date order has to go through dateOfKey() first. An invalid date
// gives "0-0-0".
QString dateKey(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

// Reverses dateKey(): "2024-5-7" splits into 2024, 5 and 7. A text without exactly three parts
// gives a null date, and a part that is no number counts as 0, which makes the date invalid.
QDate dateOfKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return {};
    return QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

QList<CompletedDay> completedDays(const QList<ProjectModel>& projects, const QSet<QString>& hidden,
                                  const QString& userId)
{
    QMap<QString, CompletedDay> days;
    // Creates the bucket on first use, so a day exists in the result only if at least one item
    // falls on it.
    const auto dayOf = [&days](const QDateTime& created) -> CompletedDay& {
        // The conversion to local time decides the day: at UTC+9, an item created on 7 May 2024 at
        // 20:00 UTC belongs to "2024-5-8".
        const QString key = dateKey(created.toLocalTime().date());
        CompletedDay& day = days[key];
        day.key = key;
        return day;
    };
    const ProjectModel* own = findDefaultProject(projects, userId);
    if (own)
        for (const TodoModel& todo : own->todos)
            if (todo.isCompleted)
                dayOf(todo.createdAt).todos.append(todo);
    for (const ProjectModel& project : projects)
        if (project.isCompleted && (!own || project.id != own->id) && !hidden.contains(project.id))
            dayOf(project.createdAt).projects.append(project);
    QList<CompletedDay> sorted = days.values();
    // The map is ordered by key text, so the dates are compared instead. Keys are unique, so no
    // two entries tie.
    std::sort(sorted.begin(), sorted.end(),
              [](const CompletedDay& a, const CompletedDay& b) { return dateOfKey(a.key) > dateOfKey(b.key); });
    return sorted;
}

QSet<QDate> completedTodoDays(const QList<ProjectModel>& projects, const QString& userId)
{
    QSet<QDate> days;
    if (const ProjectModel* own = findDefaultProject(projects, userId))
        for (const TodoModel& todo : own->todos)
            if (todo.isCompleted)
                days.insert(todo.createdAt.toLocalTime().date());
    return days;
}

CompletedCalendar::CompletedCalendar(QWidget* parent) : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("completedCalendar"));
    // The tab has its own month header, whose arrows call showPreviousMonth() and showNextMonth().
    setNavigationBarVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setGridVisible(false);
    setFixedHeight(calendarHeight);
    // The weekend colours of the default format give way to the cells' own.
    QTextCharFormat plain;
    plain.setForeground(common::themecolors::grey800);
    setWeekdayTextFormat(Qt::Saturday, plain);
    setWeekdayTextFormat(Qt::Sunday, plain);
}

// rebuild() calls this each time it has projects, so an unchanged set returns early and saves
// repainting the cells.
void CompletedCalendar::setMarkedDays(QSet<QDate> days)
{
    if (days == marked_)
        return;
    marked_ = std::move(days);
    updateCells();
}

// Draws the whole cell without calling the base class, so the today, selection and other-month
// looks exist only here. The order matters: the fill comes first, because it would cover whatever
// was drawn before it.
void CompletedCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset is half the 0.5 pen width, which keeps the border line within the cell.
    const QRectF cell = QRectF(rect).adjusted(0.25, 0.25, -0.25, -0.25);
    painter->fillRect(rect, date == QDate::currentDate() ? todayFill : QColor(Qt::white));
    painter->setPen(QPen(cellBorder, 0.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(cell);
    if (date == selectedDate()) {
        // A 2 pixel pen reaches 1 pixel to either side of its path, so the inset of 1.5 leaves
        // half a pixel between the ring and the cell border's path.
        painter->setPen(QPen(style::blue, 2));
        painter->drawRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
    }
    // The grid also holds days of the neighbouring months; they are drawn in a lighter grey.
    const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
    painter->setPen(inMonth ? common::themecolors::grey900 : common::themecolors::grey);
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    if (marked_.contains(date)) {
        constexpr double dot = 6;
        painter->setPen(Qt::NoPen);
        painter->setBrush(style::green);
        // QRect::bottom() is the last pixel row, hence the + 1. In a cell with top 0 and height 40
        // the dot starts at 39 + 1 - 4 - 6 = 30 and ends at 36, 4 pixels above the edge.
        painter->drawEllipse(QRectF(rect.center().x() - dot / 2 + 0.5, rect.bottom() + 1 - 4 - dot, dot, dot));
    }
    painter->restore();
}

// Builds all widgets before it subscribes, because the first showProjects() runs inside this
// constructor and uses both stacks, the calendar and the group layout.
CompletedProjectsTab::CompletedProjectsTab(state::ProviderContainer& container, HiddenProjects& hidden,
                                           QWidget* parent)
    : QWidget(parent), container_(container), hidden_(hidden)
{
    setObjectName(QStringLiteral("completedProjectsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 0);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    const auto arrow = [this](const char* name, common::icons::Glyph glyph) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(true);
        button->setIcon(common::icons::icon(glyph, common::themecolors::grey800));
        button->setIconSize({24, 24});
        return button;
    };
    QToolButton* previous = arrow("previousMonth", common::icons::material::chevronLeft);
    QToolButton* next = arrow("nextMonth", common::icons::material::chevronRight);
    month_ = new QLabel(this);
    month_->setObjectName(QStringLiteral("completedMonth"));
    month_->setAlignment(Qt::AlignCenter);
    month_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    header->addWidget(previous);
    header->addWidget(month_, 1);
    header->addWidget(next);
    column->addLayout(header);

    // Page order matters, since rebuild() selects by index: 0 is the message, 1 the calendar.
    calendarArea_ = new QStackedWidget(this);
    calendarArea_->setFixedHeight(calendarHeight);
    calendarMessage_ = new QLabel(calendarArea_);
    calendarMessage_->setAlignment(Qt::AlignCenter);
    calendarArea_->addWidget(calendarMessage_);
    calendar_ = new CompletedCalendar(calendarArea_);
    calendarArea_->addWidget(calendar_);
    column->addWidget(calendarArea_);
    connect(previous, &QToolButton::clicked, calendar_, &QCalendarWidget::showPreviousMonth);
    connect(next, &QToolButton::clicked, calendar_, &QCalendarWidget::showNextMonth);
    // The header follows the calendar's page rather than the arrows, so a page change from within
    // the calendar updates it as well.
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, &CompletedProjectsTab::refreshHeader);
    connect(calendar_, &QCalendarWidget::clicked, this, &CompletedProjectsTab::onDayTapped);

    // rebuild() selects these pages by index too: 0 is the error text, 1 the loading indicator, 2
    // the list.
    listArea_ = new QStackedWidget(this);
    listMessage_ = new QLabel(listArea_);
    listMessage_->setObjectName(QStringLiteral("completedError"));
    listMessage_->setAlignment(Qt::AlignCenter);
    listMessage_->setWordWrap(true);
    listArea_->addWidget(listMessage_);
    listArea_->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, listArea_));
    scroll_ = new QScrollArea(listArea_);
    scroll_->setObjectName(QStringLiteral("completedList"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll_);
    content->setObjectName(QStringLiteral("completedGroups"));
    content->setStyleSheet(QStringLiteral("#completedGroups { background: transparent; }"));
    groups_ = new QVBoxLayout(content);
    groups_->setContentsMargins(0, 0, 0, 8);
    groups_->setSpacing(0);
    // The stretch pushes the groups to the top and has to stay the last item: rebuild() and
    // shownKeys() both leave out the final entry of this layout.
    groups_->addStretch();
    scroll_->setWidget(content);
    scroll_->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    listArea_->addWidget(scroll_);
    column->addWidget(listArea_, 1);

    // The page signal comes only with a change, so the first month has to be written by hand.
    refreshHeader();
    connect(&hidden_, &HiddenProjects::changed, this, &CompletedProjectsTab::rebuild);
    // The value returned by watch() fills the tab at once; the callback brings the later ones.
    showProjects(container_.watch(projectsStreamProvider, this,
                                  [this](const state::AsyncValue<QList<ProjectModel>>& v) { showProjects(v); }));
}

// Reads the page that is shown, not the selected date, so selecting another day of the same month
// leaves the title as it is.
QString CompletedProjectsTab::monthTitle() const
{
    return QStringLiteral("%1년 %2월").arg(calendar_->yearShown()).arg(calendar_->monthShown());
}

void CompletedProjectsTab::refreshHeader()
{
    month_->setText(monthTitle());
}

// Keeps the value because a change of the hidden projects calls rebuild() without bringing a new
// one.
void CompletedProjectsTab::showProjects(const state::AsyncValue<QList<ProjectModel>>& value)
{
    projects_ = value;
    rebuild();
}

// Shows the message or loading pages while there is no value; otherwise it marks the calendar,
// throws away all groups and builds them anew from the kept projects and the hidden ids.
void CompletedProjectsTab::rebuild()
{
    const QList<ProjectModel>* projects = projects_.valueOrNull();
    // No value means an error or still loading. Existing groups stay in their layout, covered by
    // the other page, until a value arrives.
    if (!projects) {
        const Error* error = projects_.error();
        calendarMessage_->setText(error ? QStringLiteral("오류가 발생했습니다") : QString());
        calendarArea_->setCurrentIndex(0);
        if (error)
            listMessage_->setText(QStringLiteral("Error: ") + error->message());
        listArea_->setCurrentIndex(error ? 0 : 1);
        return;
    }
    const QString me = container_.read(common::signedInUserIdProvider);
    calendar_->setMarkedDays(completedTodoDays(*projects, me));
    calendarArea_->setCurrentIndex(1);

    // Stops at one item, which is the trailing stretch.
    while (groups_->count() > 1) {
        QLayoutItem* item = groups_->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // The group may hold the very row whose event led here, so it is deleted later by the
            // event loop. Out of the layout it would still be painted until then, hence hide().
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, which is separate from the widget and has to be
        // deleted here.
        delete item;
    }
    // The old groups still exist until the event loop deletes them, so their pointers are cleared
    // by hand; otherwise group() could return one that is about to go. The keys stay in the map.
    for (auto it = dateKeys_.begin(); it != dateKeys_.end(); ++it)
        it.value() = nullptr;
    int at = 0;
    // The days come newest first and `at` counts up, so the newest group is on top and all of them
    // stay before the stretch.
    for (const CompletedDay& day : completedDays(*projects, hidden_.ids(), me)) {
        QWidget* group = dayGroup(day);
        dateKeys_[day.key] = group;
        groups_->insertWidget(at++, group);
    }
    listArea_->setCurrentIndex(2);
}

// Creates the group without a parent; the caller's insertWidget() gives it one.
QWidget* CompletedProjectsTab::dayGroup(const CompletedDay& day)
{
    auto* group = new QWidget;
    // shownKeys() reads the key back from this name by cutting off the four characters of "day:".
    group->setObjectName(QStringLiteral("day:") + day.key);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 16, 8, 16);
    header->setSpacing(8);
    const QDate date = dateOfKey(day.key);
    auto* title = new QLabel(QStringLiteral("%1년 %2월 %3일").arg(date.year()).arg(date.month()).arg(date.day()), group);
    title->setObjectName(QStringLiteral("dayTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-weight: bold;").arg(style::grey.name()));
    header->addWidget(divider(group), 1);
    header->addWidget(title);
    header->addWidget(divider(group), 1);
    column->addLayout(header);
    // The tab, not the group, is passed as host, because the group may be replaced while a
    // question is open or a deletion is running.
    for (const TodoModel& todo : day.todos)
        column->addWidget(new CompletedTodoListTile(todo, container_, this, group));
    for (const ProjectModel& project : day.projects)
        column->addWidget(new CompletedProjectCard(project, container_, this, group));
    return group;
}

// Gives null for an unknown key as well as for a day that is no longer listed.
QWidget* CompletedProjectsTab::group(const QString& key) const
{
    return dateKeys_.value(key);
}

// Lists the keys from top to bottom. The loop ends before the stretch, and mid(4) turns
// "day:2024-5-7" into "2024-5-7".
QStringList CompletedProjectsTab::shownKeys() const
{
    QStringList keys;
    for (int i = 0; i + 1 < groups_->count(); ++i)
        if (QWidget* widget = groups_->itemAt(i)->widget())
            keys.append(widget->objectName().mid(4));
    return keys;
}

void CompletedProjectsTab::onDayTapped(QDate date)
{
    vlog::info("📅 [Calendar Tap] 달력 클릭 감지: ", date.toString(Qt::ISODate));
    calendar_->update();
    if (!date.isValid())
        return;
    const QString key = dateKey(date);
    vlog::info("🔑 [DateKey] 생성된 dateKey: ", key);
    vlog::info("🗂️ [Available Keys] 현재 _dateKeys: ", QStringList(dateKeys_.keys()).join(QStringLiteral(", ")));
    // After the list has been laid out anew.
    QTimer::singleShot(0, this, [this, key] { scrollToKey(key); });
}

void CompletedProjectsTab::scrollToKey(const QString& key)
{
    // Looked up only now, not at the tap, so a rebuild() in between leads to the new group or to
    // none.
    const QPointer<QWidget> target = dateKeys_.value(key);
    if (!target) {
        vlog::info("❌ [Scroll] 그룹 없음: ", key);
        return;
    }
    // Measured within the scrolled content, so the result does not depend on the current scroll
    // position and can serve directly as the scroll bar's value.
    const int y = target->mapTo(scroll_->widget(), QPoint(0, 0)).y();
    vlog::info("✅ [Scroll] 이동: ", key, " → ", y);
    // No start value is set, so the slide begins at the bar's current position.
    auto* slide = new QPropertyAnimation(scroll_->verticalScrollBar(), "value", this);
    slide->setDuration(500);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    // Groups near the end cannot reach the top: with a maximum of 900, a group at 1200 scrolls to
    // 900.
    slide->setEndValue(std::min(y, scroll_->verticalScrollBar()->maximum()));
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace vantorel::calendar
