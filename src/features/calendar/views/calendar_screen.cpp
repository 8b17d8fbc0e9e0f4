/*
 * Shows the calendar beside the projects panel and turns taps, drags and dialog results into
 * appointment flows. User, follow list and appointments arrive through provider subscriptions, are
 * held in members and meet in rebuild(), which picks a loading page or fills the view with rows
 * and entries. Gestures come back as indexes into what the view currently shows; the handlers
 * check them, then start a detached flow with a FlowContext copied at that moment. Dialog
 * callbacks and detached work reach the screen through a QPointer, since it may be gone when they
 * run. The constructor builds the widgets first and subscribes afterwards, because the
 * subscriptions call rebuild() at once.
 */
#include "features/calendar/views/calendar_screen.h"

#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "core/time.h"
#include "features/calendar/repositories/appointment_repository.h"
#include "features/calendar/repositories/project_repository.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/service/scheduled_notification_repository.h"
#include "features/calendar/service/scheduled_notification_service.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/appointment_flows.h"
#include "features/calendar/views/google_calendar_sync.h"
#include "features/calendar/views/calendar_view/row_colors.h"
#include "features/calendar/views/calendar_view/todo_drag.h"
#include "features/calendar/views/month_cell.h"
#include "features/calendar/views/widgets/appointment_details_dialog.h"
#include "features/calendar/views/widgets/avatar_pixmaps.h"
#include "features/calendar/views/widgets/edit_appointment_dialog.h"
#include "features/calendar/views/widgets/new_appointment_dialog.h"
#include "features/calendar/views/projects/projects_panel.h"
#include "features/calendar/views/user_search/calendar_user_search.h"
#include "features/users/view_models/user_providers.h"
#include "platform/window_channel/window_channel.h"
#include "platform/window_channel/window_launcher.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPointer>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace {
constexpr int appBarHeight = 70;
constexpr int compactPanelMaxWidth = 420;
constexpr int compactPanelSlideMs = 250;
constexpr int detachMargin = 16;
constexpr int rowAvatarSize = 32;

// The value held so far; nothing while loading or failed without one.
template <typename T>
std::optional<T> heldValue(const state::AsyncValue<T>& value)
{
    const T* held = value.valueOrNull();
    return held ? std::optional<T>(*held) : std::nullopt;
}

} // namespace

// reminderRows_ is built from notificationService_, so that member has to be initialised before
// it. The rest of the body also depends on its order: the widgets that rebuild() and applyLayout()
// touch must exist before watchUser() and applyLayout() run at the end.
CalendarScreen::CalendarScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), notificationService_(NotificationService::instance()),
      reminderRows_(std::make_shared<ReminderRows>(common::backendClient(container), notificationService_))
{
    setObjectName(QStringLiteral("CalendarScreen"));
    // Set before viewChanged is connected to rebuild(), which would otherwise run here while body_
    // and view_ do not exist yet.
    controller_.setView(CalendarViewKind::timelineWeek);
    // Starts the display half an hour before now: opened at 10:10, the display date is 09:40.
    controller_.setDisplayDate(QDateTime::currentDateTime().addSecs(-1800));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("calendarAppBar"));
    appBar->setFixedHeight(appBarHeight);
    auto* barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(16, 0, 12, 0);
    QWidget* searchField = new QWidget(appBar); // replaced below, once the body exists
    barLayout->addWidget(searchField, 1);
    tasksToggle_ = new QToolButton(appBar);
    tasksToggle_->setObjectName(QStringLiteral("tasksToggle"));
    tasksToggle_->setAutoRaise(true);
    tasksToggle_->setIconSize({24, 24});
    connect(tasksToggle_, &QToolButton::clicked, this, &CalendarScreen::toggleTasksPanel);
    barLayout->addWidget(tasksToggle_);
    layout->addWidget(appBar);

    // Page 0 is the loading indicator and page 1 the content. rebuild() selects pages by these
    // numbers, here and in calendarArea_, so the order of the addWidget calls matters.
    body_ = new QStackedWidget(this);
    body_->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, body_));
    auto* content = new QWidget(body_);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    calendarArea_ = new QStackedWidget(content);
    calendarArea_->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, calendarArea_));
    view_ = new CalendarView(controller_, calendarArea_);
    calendarArea_->addWidget(view_);
    // Stretch 7 here against 3 for the tasks area shares the width at about 70 to 30 in the wide
    // layout. applyLayout() repeats the 3 when it puts the tasks area back.
    row->addWidget(calendarArea_, 7);
    // Which entries are shown depends on the view kind, so a switch between day, month and
    // timelines has to filter them again.
    connect(&controller_, &CalendarController::viewChanged, this, &CalendarScreen::rebuild);
    connect(view_, &CalendarView::tapped, this, &CalendarScreen::onCalendarTapped);
    connect(view_, &CalendarView::entryMoved, this, &CalendarScreen::onEntryMoved);
    connect(view_, &CalendarView::entryResized, this, &CalendarScreen::onEntryResized);
    connect(view_, &CalendarView::todoDropped, this, &CalendarScreen::onTodoDropped);
    view_->setCellBuilder(&paintMonthCell);

    divider_ = new QFrame(content);
    divider_->setFixedWidth(1);
    divider_->setStyleSheet(QStringLiteral("background: %1;").arg(common::themecolors::grey300.name()));
    row->addWidget(divider_);

    tasksArea_ = new QWidget(content);
    tasksArea_->setObjectName(QStringLiteral("tasksArea"));
    auto* tasksLayout = new QVBoxLayout(tasksArea_);
    tasksLayout->setContentsMargins(0, 0, 0, 0);
    projectsPanel_ = new ProjectsPanel(container_, tasksArea_);
    tasksLayout->addWidget(projectsPanel_);
    connect(projectsPanel_, &ProjectsPanel::todoDragStarted, this, &CalendarScreen::handleTodoDragStarted);
    // Floats over the panel's lower right corner, in the wide layout only.
    auto* detach = new QToolButton(projectsPanel_);
    detach_ = detach;
    detach->setObjectName(QStringLiteral("openTasksWindow"));
    detach->setToolTip(QStringLiteral("Tasks 창 분리"));
    detach->setIcon(common::icons::icon(common::icons::material::openInNew, Qt::white));
    detach->setIconSize({20, 20});
    detach->setFixedSize(40, 40);
    detach->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 20px; }")
                              .arg(common::themecolors::blue.name()));
    connect(detach, &QToolButton::clicked, this, &CalendarScreen::openTasksWindow);
    // The button has no layout of its own, so eventFilter() places it whenever the panel is
    // resized. detach_ is assigned before this point because the filter uses it.
    projectsPanel_->installEventFilter(this);
    row->addWidget(tasksArea_, 3);
    body_->addWidget(content);
    layout->addWidget(body_, 1);

    compactPanel_ = new QWidget(this);
    compactPanel_->setObjectName(QStringLiteral("compactTasksPanel"));
    auto* raised = new QGraphicsDropShadowEffect(compactPanel_);
    raised->setBlurRadius(24);
    raised->setOffset(-2, 4);
    raised->setColor(common::palette::raisedShadow);
    compactPanel_->setGraphicsEffect(raised);
    new QVBoxLayout(compactPanel_);
    compactPanel_->layout()->setContentsMargins(0, 0, 0, 0);
    compactPanel_->hide();
    compactSlide_ = new QPropertyAnimation(compactPanel_, "pos", this);
    compactSlide_->setDuration(compactPanelSlideMs);
    compactSlide_->setEasingCurve(QEasingCurve::OutCubic);
    // One animation serves both directions, so its end means "closed" only when the flag says so;
    // without the test the panel would vanish right after sliding open.
    connect(compactSlide_, &QPropertyAnimation::finished, this, [this] {
        if (!tasksPanelOpen_)
            compactPanel_->hide();
    });

    // The search takes body_, which is why its field can only now take the placeholder's slot at
    // the left of the toggle button.
    userSearch_ = new CalendarUserSearch(container_, this, {body_});
    barLayout->replaceWidget(searchField, userSearch_->field());
    delete searchField;

    // The sync gets a function instead of a finished context, so each call picks up the user
    // signed in at that time.
    googleSync_ = new GoogleCalendarSync(this, [this] { return flowContext(); });
    initializeNotifications();
    watchUser();
    // Runs after userSearch_ is created, because it places the search overlay.
    applyLayout();
    // Comes after watchUser(), which may already have set userId_; the check does nothing while
    // that is empty.
    ensureDefaultProject();
}

CalendarScreen::~CalendarScreen() = default;

// Starts the toast service without holding up the constructor. Its errors appear as red snack bars
// while the screen lives and are dropped afterwards, as the handler can be called later than that.
void CalendarScreen::initializeNotifications()
{
    // The service keeps this handler as its current one.
    NotificationService::ErrorHandler onError = [self = QPointer<CalendarScreen>(this)](const QString& message) {
        if (self)
            common::showSnackBar(self, message, common::SnackBarColor::red);
    };
    async::runDetached([&service = notificationService_, onError]() { return service.initialize(onError); },
                       "toast service start");
}

// Follows the signed-in user, that user's follow list and the appointments. In each case the
// listener is registered first and the value already held is taken straight after, so data that is
// there at the start is shown without waiting for a change.
void CalendarScreen::watchUser()
{
    const auto signedIn = [this](const state::AsyncValue<std::optional<backend::User>>& value) {
        const std::optional<backend::User>* user = value.valueOrNull();
        const QString id = user && *user ? (*user)->id : QString();
        // watchedUser_ is an optional so that the first call passes even with an empty id, when
        // nobody is signed in. Later values with the same id stop here and keep the follow
        // subscription and the loaded list.
        if (watchedUser_ && *watchedUser_ == id)
            return;
        watchedUser_ = id;
        userId_ = id;
        // The former user's list must go before the rebuild below; with followed_ empty the screen
        // shows its loading page instead of the new user with someone else's rows.
        followed_.reset();
        followSubscription_ = {};
        if (!userId_.isEmpty()) {
            const auto provider = users::followUserStreamProvider(userId_);
            followSubscription_ = container_.listen(provider, [this](const auto& list) {
                // True only when a list was already held. The first list for a user therefore
                // leaves the appointments alone, and a later one, for instance after following one
                // more person, makes them load again.
                const bool changed = followed_.has_value();
                followed_ = heldValue(list);
                // Whose appointments the user may read follows the follows: the rows arrive with them.
                if (changed)
                    container_.invalidate(appointmentStreamProvider);
                rebuild();
            });
            followed_ = heldValue(container_.read(provider));
        }
        rebuild();
        // Once per screen, for the first signed-in user.
        if (!userId_.isEmpty() && !googleSyncStarted_) {
            // Not reset when the user changes, so a second sign-in on the same screen does not
            // start the sync again.
            googleSyncStarted_ = true;
            googleSync_->start();
        }
    };
    // The same handler serves later changes and, called here directly, the value held now.
    signedIn(container_.watch(common::authStateProvider, this, signedIn));

    appointmentSubscription_ = container_.listen(appointmentStreamProvider, [this](const auto& value) {
        if (const Error* error = value.error())
            vlog::error("Error in appointmentStream : ", error->message());
        // An error is logged above but does not by itself empty the calendar: if the value still
        // carries earlier rows they stay, otherwise the area returns to its loading page.
        appointments_ = heldValue(value);
        rebuild();
    });
    appointments_ = heldValue(container_.read(appointmentStreamProvider));
    rebuild();
}

// The user's own row comes first, and the day view relies on that when it takes rows.first() for a
// new appointment. With three followed users there are four rows, indexes 0 to 3, in the order of
// the follow list. A picture that has not arrived yet is a null pixmap.
QList<CalendarRow> CalendarScreen::buildRows(const QString& userId, const QList<users::UserProfileModel>& followed,
                                             const QHash<QString, QPixmap>& avatars)
{
    QList<CalendarRow> rows;
    rows.append({QStringLiteral("나"), userId, colorForUser(userId), QPixmap()});
    for (const users::UserProfileModel& user : followed) {
        const QPixmap avatar = hasAvatarPicture(user) ? avatars.value(*user.avatarUrl) : QPixmap();
        rows.append({user.userName, user.id, colorForUser(user.id), avatar});
    }
    return rows;
}

// Needs followed_ to be set; rebuild() calls it after checking that. Pictures are kept by address,
// so users who share one address share one load.
void CalendarScreen::loadAvatars()
{
    for (const users::UserProfileModel& user : *followed_) {
        if (!hasAvatarPicture(user) || avatars_.contains(*user.avatarUrl))
            continue;
        // Copied because the callback may run after followed_ has been replaced.
        const QString url = *user.avatarUrl;
        // The empty pixmap marks the load as started. Since rebuild() calls this method again,
        // each rebuild before the picture arrives would otherwise start another load for the same
        // address.
        avatars_.insert(url, QPixmap());
        loadAvatar(this, user, rowAvatarSize, [this, url](const QPixmap& picture) {
            avatars_.insert(url, picture);
            rebuild();
        });
    }
}

// Converts to local time for display: a row starting at 00:30 UTC becomes 09:30 on a machine at
// UTC+9. A row without an id gets an empty one.
CalendarEntry CalendarScreen::toEntry(const AppointmentModel& appointment)
{
    return CalendarEntry{appointment.id.value_or(QString()), appointment.startTime.toLocalTime(),
                         appointment.endTime.toLocalTime(), appointment.title, appointment.location,
                         appointment.detailContent, appointment.color, appointment.partnerId};
}

// The timelines have a row per person and keep the full list; day and month show only entries that
// have the user among their resource ids, and none without a user. The result can be shorter than
// appointments_, so an entry index from the view counts only in view_->entries(). With five stored
// appointments of which two are the user's, index 1 in the month view is the second of those two.
QList<CalendarEntry> CalendarScreen::filterAppointments(CalendarViewKind view, const QList<CalendarEntry>& entries,
                                                        const QString& userId)
{
    if (showsTimeline(view))
        return entries;
    QList<CalendarEntry> own;
    if (userId.isEmpty())
        return own;
    for (const CalendarEntry& entry : entries)
        if (entry.resourceIds.contains(userId))
            own.append(entry);
    return own;
}

// Two gates decide what is visible. Without a user or follow list the whole body shows loading;
// with both but no appointments, only the calendar area does, and the projects panel can already
// be used. Filling the entries again also replaces whatever showEntry() had put in place after a
// drag.
void CalendarScreen::rebuild()
{
    if (userId_.isEmpty() || !followed_) {
        body_->setCurrentIndex(0);
        return;
    }
    body_->setCurrentIndex(1);
    loadAvatars();
    view_->setRows(buildRows(userId_, *followed_, avatars_));
    if (!appointments_) {
        calendarArea_->setCurrentIndex(0);
        return;
    }
    QList<CalendarEntry> entries;
    entries.reserve(appointments_->size());
    for (const AppointmentModel& appointment : *appointments_)
        entries.append(toEntry(appointment));
    view_->setEntries(filterAppointments(controller_.view(), entries, userId_));
    calendarArea_->setCurrentIndex(1);
}

void CalendarScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

// Can be called at any time: it works out the layout from the current width and tasksPanelOpen_
// and changes only what differs. The single tasksArea_ moves between the row and the sliding
// panel, so the projects panel keeps its state across the switch.
void CalendarScreen::applyLayout()
{
    const bool wide = isWide();
    divider_->setVisible(wide);
    tasksToggle_->setVisible(!wide);
    tasksToggle_->setToolTip(tasksPanelOpen_ ? QStringLiteral("Hide Tasks") : QStringLiteral("Open Tasks"));
    tasksToggle_->setIcon(common::icons::icon(tasksPanelOpen_ ? common::icons::material::close
                                                              : common::icons::material::verticalSplit,
                                              common::themecolors::grey800));
    userSearch_->placeOverlay(QRect(0, appBarHeight, width(), height() - appBarHeight));
    detach_->setVisible(wide);
    projectsPanel_->setCompact(!wide);
    QLayout* panelLayout = compactPanel_->layout();
    // The cast holds because the constructor gives calendarArea_'s parent a QHBoxLayout; changing
    // that layout's type means changing this line.
    auto* rowLayout = static_cast<QHBoxLayout*>(calendarArea_->parentWidget()->layout());
    if (wide) {
        // The parent tells where the tasks area is now, so it is moved only on a real switch.
        // Added at the end of the row, it lands right of the divider again.
        if (tasksArea_->parentWidget() != calendarArea_->parentWidget()) {
            tasksArea_->setParent(calendarArea_->parentWidget());
            rowLayout->addWidget(tasksArea_, 3);
        }
        // Needed after a move, since setParent() hides a widget.
        tasksArea_->show();
        // tasksPanelOpen_ is left as it is: a panel that was open in the narrow layout slides in
        // again when the window becomes narrow once more.
        compactSlide_->stop();
        compactPanel_->hide();
        return;
    }
    if (tasksArea_->parentWidget() != compactPanel_) {
        rowLayout->removeWidget(tasksArea_);
        tasksArea_->setParent(compactPanel_);
        panelLayout->addWidget(tasksArea_);
        tasksArea_->show();
    }
    // Anchored to the right edge; closed, it rests fully outside the window.
    const int panelWidth = std::min(compactPanelMaxWidth, int(width() * 0.92));
    // At a width of 1000 the panel is 420 wide, open at x 580 and closed at x 1024. At a width of
    // 400 it takes 92 percent, 368, and opens at x 32.
    const QPoint open(width() - panelWidth, appBarHeight);
    const QPoint closed(width() + 24, appBarHeight);
    compactPanel_->resize(panelWidth, height() - appBarHeight);
    const QPoint target = tasksPanelOpen_ ? open : closed;
    // A slide already heading for this place goes on undisturbed. Without this, resizing only the
    // height during a slide would restart it at every resize event.
    if (compactSlide_->state() == QAbstractAnimation::Running && compactSlide_->endValue().toPoint() == target)
        return;
    compactSlide_->stop();
    // A hidden panel that should stay closed needs nothing more. One that should open is first put
    // at its closed place, so that it slides in from the edge, and is raised above the body; a
    // search in progress then has its overlay raised again to stay on top.
    if (!compactPanel_->isVisible()) {
        if (!tasksPanelOpen_)
            return;
        compactPanel_->move(closed);
        compactPanel_->show();
        compactPanel_->raise();
        if (userSearch_->isSearching())
            userSearch_->overlay()->raise();
    }
    // No slide is started when the panel is already in place, so no finished signal would come to
    // hide a closed one; it is hidden here instead.
    if (compactPanel_->pos() == target) {
        if (!tasksPanelOpen_)
            compactPanel_->hide();
        return;
    }
    // Starts from where the panel is now, so a toggle halfway through a slide turns it round
    // without a jump.
    compactSlide_->setStartValue(compactPanel_->pos());
    compactSlide_->setEndValue(target);
    compactSlide_->start();
}

// Keeps the button 16 pixels from the panel's right and lower edges: in a panel 300 wide, the 40
// pixel button goes to x 244. The event is only observed and still reaches the panel.
bool CalendarScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == projectsPanel_ && event->type() == QEvent::Resize)
        detach_->move(projectsPanel_->width() - detachMargin - detach_->width(),
                      projectsPanel_->height() - detachMargin - detach_->height());
    return QWidget::eventFilter(watched, event);
}

void CalendarScreen::toggleTasksPanel()
{
    tasksPanelOpen_ = !tasksPanelOpen_;
    applyLayout();
}

// Runs for the list held now and for each later one until the check has been made. While the list
// is loading or no user is known the flag stays false, so a later list tries again.
void CalendarScreen::ensureDefaultProject()
{
    // On the first list: the user's own default project is created when it is missing.
    const auto check = [this](const state::AsyncValue<QList<ProjectModel>>& value) {
        const QList<ProjectModel>* projects = value.valueOrNull();
        if (defaultProjectChecked_ || !projects || userId_.isEmpty())
            return;
        // Set before the creation starts, because the invalidation after it brings in another
        // list, which must not create a second project.
        defaultProjectChecked_ = true;
        if (findDefaultProject(*projects, userId_))
            return;
        // Captures the container and a copy of the id but not the screen, so closing the screen
        // does not disturb the creation.
        async::runDetached(
            [&container = container_, userId = userId_]() -> QCoro::Task<> {
                co_await container.read(projectRepository)->createProject(defaultProjectTitle, userId, {});
                container.invalidate(projectsStreamProvider);
            },
            "default project");
    };
    check(container_.watch(projectsStreamProvider, this, check));
}

// Tests run from the most specific hit to the least: headers are ignored, an appointment opens its
// details, and a place with a time acts according to the view. A hit on an appointment whose index
// is out of range is treated like an empty place.
void CalendarScreen::onCalendarTapped(const CalendarHit& hit)
{
    vlog::info("[Calendar] Tap: view ", int(controller_.view()), ", target ", int(hit.target), ", date ",
               hit.time ? timeutil::toIso(*hit.time) : QStringLiteral("(none)"), ", row ", hit.row, ", entries ",
               hit.entry >= 0 ? 1 : 0);
    if (hit.target == CalendarTarget::header || hit.target == CalendarTarget::resourceHeader)
        return;
    if (userId_.isEmpty())
        return;
    const QList<CalendarEntry>& entries = view_->entries();
    if (hit.target == CalendarTarget::appointment && hit.entry >= 0 && hit.entry < entries.size()) {
        showAppointmentDetailsDialog(entries[hit.entry]);
        return;
    }
    if (!hit.time)
        return;
    const QList<CalendarRow>& rows = view_->rows();
    switch (controller_.view()) {
    case CalendarViewKind::day:
        if (!rows.isEmpty())
            showNewAppointmentDialog(rows.first(), *hit.time);
        break;
    case CalendarViewKind::month:
        // The view changes before the date, and the change itself triggers rebuild(), so nothing
        // has to be refreshed here.
        controller_.setView(CalendarViewKind::day);
        controller_.setDisplayDate(*hit.time);
        break;
    case CalendarViewKind::timelineWeek:
    case CalendarViewKind::timelineMonth:
        // Only the user's own row takes new appointments.
        if (hit.row >= 0 && hit.row < rows.size() && rows[hit.row].id == userId_)
            showNewAppointmentDialog(rows[hit.row], *hit.time);
        break;
    }
}

// Takes a snapshot for one flow. The user id is a copy, so a flow keeps working for the user who
// started it even if the sign-in changes, and the shared reminderRows_ stays alive until the last
// flow lets go of it.
FlowContext CalendarScreen::flowContext()
{
    return FlowContext{&container_, &notificationService_, reminderRows_, this, userId_, GoogleEventSteps(container_)};
}

// The callback asks for the context when the user saves, not when the dialog opens, so it carries
// the user signed in at that moment. If the screen is gone by then, nothing is stored.
void CalendarScreen::showNewAppointmentDialog(const CalendarRow& row, const QDateTime& start)
{
    QPointer<CalendarScreen> self(this);
    auto* dialog = new NewAppointmentDialog(
        this, start, colorPalette(), row,
        [self](const CalendarEntry& entry, std::chrono::seconds lead) {
            if (self)
                async::runDetached([context = self->flowContext(), entry, lead]() {
                    return saveNewAppointment(context, entry, lead);
                }, "new appointment");
        },
        followed_.value_or(QList<users::UserProfileModel>()));
    // open() returns at once; the result arrives through the callback above.
    dialog->open();
}

// Hands back the flow's own task for the caller to await. This method and the two after it are not
// coroutines and do not use the screen once they have returned.
QCoro::Task<> CalendarScreen::onSaveNewAppointment(CalendarEntry entry, std::chrono::seconds lead)
{
    return saveNewAppointment(flowContext(), std::move(entry), lead);
}

QCoro::Task<> CalendarScreen::onEditAppointment(CalendarEntry previous, CalendarEntry edited, std::chrono::seconds lead)
{
    return editAppointment(flowContext(), std::move(previous), std::move(edited), lead);
}

QCoro::Task<> CalendarScreen::onDeleteAppointment(CalendarEntry entry)
{
    return deleteAppointment(flowContext(), std::move(entry));
}

void CalendarScreen::showAppointmentDetailsDialog(const CalendarEntry& entry)
{
    openWithStoredLead(entry, &CalendarScreen::openDetailsDialog);
}

void CalendarScreen::showEditAppointmentDialog(const CalendarEntry& entry)
{
    openWithStoredLead(entry, &CalendarScreen::openEditDialog);
}

// Shared way into the details and edit dialogs: the stored lead time is read first, then the given
// member function opens its dialog. The entry is a copy, so the dialog shows what was tapped even
// if the calendar was rebuilt during the read.
void CalendarScreen::openWithStoredLead(const CalendarEntry& entry, LeadDialogOpener open)
{
    if (userId_.isEmpty())
        return;
    QPointer<CalendarScreen> self(this);
    async::runDetached(
        [self, context = flowContext(), entry, open]() -> QCoro::Task<> {
            // A missing or unreadable row gives no lead time, and the dialog opens all the same.
            const std::optional<std::chrono::seconds> lead = co_await storedLeadTime(context, entry.id);
            // Has to be tested after the wait, because the screen can be closed during the read.
            if (self)
                (self.data()->*open)(entry, lead);
        },
        "appointment dialog");
}

void CalendarScreen::openDetailsDialog(const CalendarEntry& entry, std::optional<std::chrono::seconds> lead)
{
    QPointer<CalendarScreen> self(this);
    const auto remove = [self, entry] {
        if (self)
            async::runDetached([context = self->flowContext(), entry]() { return deleteAppointment(context, entry); },
                               "delete appointment");
    };
    // Goes through showEditAppointmentDialog(), which reads the lead time anew instead of passing
    // on the one this dialog was opened with.
    const auto edit = [self, entry] {
        if (self)
            self->showEditAppointmentDialog(entry);
    };
    auto* dialog = new AppointmentDetailsDialog(this, entry, remove, edit,
                                                followed_.value_or(QList<users::UserProfileModel>()), lead, userId_);
    dialog->open();
}

void CalendarScreen::openEditDialog(const CalendarEntry& entry, std::optional<std::chrono::seconds> lead)
{
    QPointer<CalendarScreen> self(this);
    // Captures the entry as it was when the dialog opened; editAppointment() is given both this
    // state and the edited one.
    const auto save = [self, entry](const CalendarEntry& edited, std::chrono::seconds chosen) {
        if (self)
            async::runDetached([context = self->flowContext(), entry, edited, chosen]() {
                return editAppointment(context, entry, edited, chosen);
            }, "edit appointment");
    };
    auto* dialog = new EditAppointmentDialog(this, entry, colorPalette(), save,
                                             followed_.value_or(QList<users::UserProfileModel>()), lead);
    dialog->open();
}

bool CalendarScreen::isTimelineView() const
{
    return showsTimeline(controller_.view());
}

// Returns an empty id for a row outside the list. An empty id never equals a signed-in user's id,
// so in the timelines a move or resize without a valid row is not stored.
QString CalendarScreen::rowIdAt(int row) const
{
    const QList<CalendarRow>& rows = view_->rows();
    return row >= 0 && row < rows.size() ? rows[row].id : QString();
}

// In the narrow layout the open panel covers part of the calendar, so it slides away to leave room
// for the drop.
void CalendarScreen::handleTodoDragStarted()
{
    if (!isWide() && tasksPanelOpen_)
        toggleTasksPanel();
}

// Returns the entry before and after the change, or nothing for an index outside the shown
// entries. Callers stop on nothing, and that check also covers the index they then pass to
// showEntry().
std::optional<std::pair<CalendarEntry, CalendarEntry>> CalendarScreen::entryAtNewTimes(int entryIndex,
                                                                                        const QDateTime& start,
                                                                                        const QDateTime& end)
{
    const QList<CalendarEntry>& entries = view_->entries();
    if (entryIndex < 0 || entryIndex >= entries.size())
        return std::nullopt;
    std::pair<CalendarEntry, CalendarEntry> change{entries[entryIndex], entries[entryIndex]};
    change.second.start = start;
    change.second.end = end;
    return change;
}

void CalendarScreen::showEntry(int entryIndex, const CalendarEntry& entry)
{
    // The entry stays where it was dropped until the calendar is next built from the stored rows.
    QList<CalendarEntry> shown = view_->entries();
    shown[entryIndex] = entry;
    view_->setEntries(shown);
}

// Shows the entry at its new place first and only then decides whether to store it. In the
// timelines both rows must be the user's own; in day and month the rows play no part. A change
// that is stored therefore differs from the previous entry in its times alone.
void CalendarScreen::onEntryMoved(int entryIndex, const QDateTime& start, const QDateTime& end, int sourceRow,
                                  int targetRow)
{
    const auto change = entryAtNewTimes(entryIndex, start, end);
    if (!change)
        return;
    const CalendarEntry previous = change->first;
    CalendarEntry moved = change->second;
    const bool timeline = isTimelineView();
    const QString source = rowIdAt(sourceRow);
    const QString target = rowIdAt(targetRow);
    // Only the id of the row that was left is exchanged: resource ids a and c, dragged from row a
    // to row b, become b and c. If the source row is not among them, the list stays as it is.
    if (timeline && source != target) {
        const qsizetype at = moved.resourceIds.indexOf(source);
        if (at >= 0)
            moved.resourceIds[at] = target;
    }
    showEntry(entryIndex, moved);
    if (userId_.isEmpty() || (timeline && (source != userId_ || target != userId_)))
        return;
    async::runDetached([context = flowContext(), previous, moved]() { return storeNewTimes(context, previous, moved, false); },
                       "move appointment");
}

// Works like a move but with a single row, as a resize cannot change it. The true passed to
// storeNewTimes() marks it as a resize.
void CalendarScreen::onEntryResized(int entryIndex, const QDateTime& start, const QDateTime& end, int row)
{
    const auto change = entryAtNewTimes(entryIndex, start, end);
    if (!change)
        return;
    const CalendarEntry previous = change->first;
    const CalendarEntry resized = change->second;
    showEntry(entryIndex, resized);
    if (userId_.isEmpty() || (isTimelineView() && rowIdAt(row) != userId_))
        return;
    async::runDetached([context = flowContext(), previous, resized]() { return storeNewTimes(context, previous, resized, true); },
                       "resize appointment");
}

void CalendarScreen::onTodoDropped(const QByteArray& data, const CalendarHit& hit)
{
    const std::optional<TodoModel> todo = todoFromDragData(data);
    if (!todo) {
        vlog::warn("[Calendar] Drop ignored. The dragged data is not a todo.");
        return;
    }
    // Worked out now, along with copies of the time and target, because the flow may still run
    // after the hit and the shown rows have changed.
    const QString rowId = isTimelineView() ? rowIdAt(hit.row) : QString();
    async::runDetached([context = flowContext(), todo = *todo, time = hit.time, target = hit.target, rowId]() {
        return dropTodo(context, todo, time, target, rowId);
    }, "todo drop");
}

namespace {

QJsonObject oneField(const QString& key, const QString& value)
{
    QJsonObject object;
    object.insert(key, value);
    return object;
}

// Brings the open tasks window forward, or opens one and greets it; the id of
// the window that is open afterwards.
QCoro::Task<std::optional<int>> showTasksWindow(std::optional<int> known, platform::WindowLaunchOptions launch)
{
    platform::WindowChannel* channel = platform::WindowChannel::current();
    // Without a channel no window can be reached or opened; the empty result makes
    // openTasksWindow() keep the id it had.
    if (!channel)
        co_return std::nullopt;
    const QJsonObject foreground = oneField(QStringLiteral("source"), QStringLiteral("calendar"));
    bool open = false;
    // Only a remembered id can be asked about. If that window has been closed, open stays false
    // and a new one is opened below.
    if (known)
        open = co_await platform::WindowChannel::isWindowOpen(*known);
    if (open) {
        co_await channel->invokeMethod(*known, QStringLiteral("request-foreground"), foreground);
        co_return known;
    }
    const platform::OpenedWindow opened =
        co_await platform::openWindow(oneField(QStringLiteral("entry"), QStringLiteral("tasks")), launch);
    const QJsonObject openedAt = oneField(QStringLiteral("openedAt"), timeutil::toIso(QDateTime::currentDateTime()));
    // Each call is awaited, so the new window is sent its bootstrap message before it is asked to
    // come to the front.
    co_await channel->invokeMethod(opened.windowId, QStringLiteral("bootstrap"), openedAt);
    co_await channel->invokeMethod(opened.windowId, QStringLiteral("request-foreground"), foreground);
    co_return opened.windowId;
}

} // namespace

void CalendarScreen::openTasksWindow()
{
    QPointer<CalendarScreen> self(this);
    const std::optional<int> known = tasksWindowId_;
    async::runDetached(
        [self, known, launch = tasksWindowLaunch_]() -> QCoro::Task<> {
            const std::optional<int> id = co_await showTasksWindow(known, launch);
            // Remembers the window for the next click, which then brings it forward instead of
            // opening another. An empty result does not overwrite a known id.
            if (self && id)
                self->tasksWindowId_ = id;
        },
        "tasks window");
}

} // namespace vantorel::calendar
