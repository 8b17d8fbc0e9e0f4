#include "features/calendar/views/calendar_screen.h"

#include "app/backend_instance.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "core/time.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/repositories/appointment_repository.h"
#include "features/calendar/repositories/project_repository.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/calendar_view/row_colors.h"
#include "features/calendar/views/widgets/today_todo_panel.h"
#include "features/users/view_models/user_providers.h"
#include "platform/window_channel/window_channel.h"
#include "platform/window_channel/window_launcher.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QPointer>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace {
constexpr int appBarHeight = 70;
constexpr int compactPanelWidth = 360;
} // namespace

CalendarScreen::CalendarScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), notificationService_(NotificationService::instance()),
      scheduledRepository_(app::backendClient()),
      scheduledNotificationService_(scheduledRepository_, notificationService_)
{
    setObjectName(QStringLiteral("CalendarScreen"));
    controller_.setView(CalendarViewKind::timelineWeek);
    controller_.setDisplayDate(QDateTime::currentDateTime().addSecs(-1800));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* appBar = new QWidget(this);
    appBar->setObjectName(QStringLiteral("calendarAppBar"));
    appBar->setFixedHeight(appBarHeight);
    auto* barLayout = new QHBoxLayout(appBar);
    barLayout->setContentsMargins(16, 0, 12, 0);
    barLayout->addStretch();
    tasksToggle_ = new QToolButton(appBar);
    tasksToggle_->setObjectName(QStringLiteral("tasksToggle"));
    tasksToggle_->setAutoRaise(true);
    tasksToggle_->setIconSize({24, 24});
    connect(tasksToggle_, &QToolButton::clicked, this, &CalendarScreen::toggleTasksPanel);
    barLayout->addWidget(tasksToggle_);
    layout->addWidget(appBar);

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
    row->addWidget(calendarArea_, 7);
    connect(&controller_, &CalendarController::viewChanged, this, &CalendarScreen::rebuild);

    divider_ = new QFrame(content);
    divider_->setFixedWidth(1);
    divider_->setStyleSheet(QStringLiteral("background: %1;").arg(common::themecolors::grey300.name()));
    row->addWidget(divider_);

    tasksArea_ = new QWidget(content);
    tasksArea_->setObjectName(QStringLiteral("tasksArea"));
    auto* tasksLayout = new QVBoxLayout(tasksArea_);
    tasksLayout->setContentsMargins(0, 0, 0, 0);
    tasksLayout->addWidget(new TodayTodoPanel(container_, std::nullopt, {}, {}, tasksArea_));
    auto* detach = new QToolButton(tasksArea_);
    detach->setObjectName(QStringLiteral("openTasksWindow"));
    detach->setToolTip(QStringLiteral("Tasks 창 분리"));
    detach->setIcon(common::icons::icon(common::icons::material::openInNew, Qt::white));
    detach->setIconSize({20, 20});
    detach->setFixedSize(40, 40);
    detach->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 20px; }")
                              .arg(common::themecolors::blue.name()));
    connect(detach, &QToolButton::clicked, this, &CalendarScreen::openTasksWindow);
    tasksLayout->addWidget(detach, 0, Qt::AlignRight | Qt::AlignBottom);
    tasksLayout->setContentsMargins(0, 0, 16, 16);
    row->addWidget(tasksArea_, 3);
    body_->addWidget(content);
    layout->addWidget(body_, 1);

    compactPanel_ = new QWidget(this);
    compactPanel_->setObjectName(QStringLiteral("compactTasksPanel"));
    compactPanel_->setAutoFillBackground(true);
    compactPanel_->setStyleSheet(QStringLiteral("#compactTasksPanel { background: white; border-left: 1px solid %1; }")
                                     .arg(common::themecolors::grey300.name()));
    new QVBoxLayout(compactPanel_);
    compactPanel_->layout()->setContentsMargins(0, 0, 0, 0);
    compactPanel_->hide();

    initializeNotifications();
    watchUser();
    applyLayout();
    ensureDefaultProject();
}

CalendarScreen::~CalendarScreen() = default;

void CalendarScreen::initializeNotifications()
{
    QPointer<CalendarScreen> self(this);
    async::runDetached(
        [self, &service = notificationService_]() -> QCoro::Task<> {
            co_await service.initialize([self](const QString& message) {
                if (self)
                    common::showSnackBar(self, message, common::SnackBarColor::red);
            });
        },
        "toast service start");
}

void CalendarScreen::watchUser()
{
    const auto signedIn = [this](const state::AsyncValue<std::optional<backend::User>>& value) {
        const std::optional<backend::User>* user = value.valueOrNull();
        const QString id = user && *user ? (*user)->id : QString();
        if (watchedUser_ && *watchedUser_ == id)
            return;
        watchedUser_ = id;
        userId_ = id;
        followed_.reset();
        followSubscription_ = {};
        if (!userId_.isEmpty()) {
            const auto provider = users::followUserStreamProvider(userId_);
            followSubscription_ = container_.listen(provider, [this](const auto& list) {
                followed_ = list.valueOrNull() ? std::optional(*list.valueOrNull()) : std::nullopt;
                rebuild();
            });
            const auto now = container_.read(provider);
            followed_ = now.valueOrNull() ? std::optional(*now.valueOrNull()) : std::nullopt;
        }
        rebuild();
    };
    signedIn(container_.watch(authentication::authStateProvider, this, signedIn));

    appointmentSubscription_ = container_.listen(appointmentStreamProvider, [this](const auto& value) {
        if (const Error* error = value.error())
            vlog::error("Error in appointmentStream : ", error->message());
        appointments_ = value.valueOrNull() ? std::optional(*value.valueOrNull()) : std::nullopt;
        rebuild();
    });
    const auto now = container_.read(appointmentStreamProvider);
    appointments_ = now.valueOrNull() ? std::optional(*now.valueOrNull()) : std::nullopt;
    rebuild();
}

QList<CalendarRow> CalendarScreen::buildRows(const QString& userId, const QList<users::UserProfileModel>& followed)
{
    QList<CalendarRow> rows;
    rows.append({QStringLiteral("나"), userId, colorForUser(userId), QPixmap()});
    for (const users::UserProfileModel& user : followed)
        rows.append({user.userName, user.id, colorForUser(user.id), QPixmap()});
    return rows;
}

CalendarEntry CalendarScreen::toEntry(const AppointmentModel& appointment)
{
    return CalendarEntry{appointment.id.value_or(QString()), appointment.startTime.toLocalTime(),
                         appointment.endTime.toLocalTime(), appointment.title, appointment.location,
                         appointment.detailContent, appointment.color, appointment.partnerId};
}

QList<CalendarEntry> CalendarScreen::filterAppointments(CalendarViewKind view, const QList<CalendarEntry>& entries,
                                                        const QString& userId)
{
    if (view == CalendarViewKind::timelineWeek || view == CalendarViewKind::timelineMonth)
        return entries;
    QList<CalendarEntry> own;
    if (userId.isEmpty())
        return own;
    for (const CalendarEntry& entry : entries)
        if (entry.resourceIds.contains(userId))
            own.append(entry);
    return own;
}

void CalendarScreen::rebuild()
{
    if (userId_.isEmpty() || !followed_) {
        body_->setCurrentIndex(0);
        return;
    }
    body_->setCurrentIndex(1);
    view_->setRows(buildRows(userId_, *followed_));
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

void CalendarScreen::applyLayout()
{
    const bool wide = isWide();
    divider_->setVisible(wide);
    tasksToggle_->setVisible(!wide);
    tasksToggle_->setToolTip(tasksPanelOpen_ ? QStringLiteral("Hide Tasks") : QStringLiteral("Open Tasks"));
    tasksToggle_->setIcon(common::icons::icon(tasksPanelOpen_ ? common::icons::material::close
                                                              : common::icons::material::verticalSplit,
                                              common::themecolors::grey800));
    QLayout* panelLayout = compactPanel_->layout();
    auto* rowLayout = static_cast<QHBoxLayout*>(calendarArea_->parentWidget()->layout());
    if (wide) {
        if (tasksArea_->parentWidget() != calendarArea_->parentWidget()) {
            tasksArea_->setParent(calendarArea_->parentWidget());
            rowLayout->addWidget(tasksArea_, 3);
        }
        tasksArea_->show();
        compactPanel_->hide();
        return;
    }
    if (tasksArea_->parentWidget() != compactPanel_) {
        rowLayout->removeWidget(tasksArea_);
        tasksArea_->setParent(compactPanel_);
        panelLayout->addWidget(tasksArea_);
        tasksArea_->show();
    }
    const int panelWidth = std::min(compactPanelWidth, width() * 85 / 100);
    compactPanel_->setGeometry(width() - panelWidth, appBarHeight, panelWidth, height() - appBarHeight);
    compactPanel_->setVisible(tasksPanelOpen_);
    compactPanel_->raise();
}

void CalendarScreen::toggleTasksPanel()
{
    tasksPanelOpen_ = !tasksPanelOpen_;
    applyLayout();
}

void CalendarScreen::ensureDefaultProject()
{
    // Waits for the first list, then creates the user's own default project when it is missing.
    QPointer<CalendarScreen> self(this);
    async::runDetached(
        [self, &container = container_]() -> QCoro::Task<> {
            const std::optional<backend::User> user = container.read(authentication::autRepo)->user();
            if (!user)
                co_return;
            ProjectActions actions(container);
            const QList<ProjectModel> projects = co_await actions.currentProjects();
            if (!self || findDefaultProject(projects, user->id))
                co_return;
            co_await container.read(projectRepository)->createProject(defaultProjectTitle, user->id, {});
            container.invalidate(projectsStreamProvider);
        },
        "default project");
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
QCoro::Task<std::optional<int>> showTasksWindow(std::optional<int> known)
{
    platform::WindowChannel* channel = platform::WindowChannel::current();
    if (!channel)
        co_return std::nullopt;
    const QJsonObject foreground = oneField(QStringLiteral("source"), QStringLiteral("calendar"));
    bool open = false;
    if (known)
        open = co_await platform::WindowChannel::isWindowOpen(*known);
    if (open) {
        co_await channel->invokeMethod(*known, QStringLiteral("request-foreground"), foreground);
        co_return known;
    }
    const platform::OpenedWindow opened =
        co_await platform::openWindow(oneField(QStringLiteral("entry"), QStringLiteral("tasks")));
    const QJsonObject openedAt = oneField(QStringLiteral("openedAt"), timeutil::toIso(QDateTime::currentDateTime()));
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
        [self, known]() -> QCoro::Task<> {
            const std::optional<int> id = co_await showTasksWindow(known);
            if (self && id)
                self->tasksWindowId_ = id;
        },
        "tasks window");
}

} // namespace vantorel::calendar
