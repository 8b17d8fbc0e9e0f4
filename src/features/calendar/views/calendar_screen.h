#pragma once

#include "core/state/subscription.h"
#include "features/calendar/models/appointment_model.h"
#include "features/calendar/views/calendar_view/calendar_controller.h"
#include "features/calendar/views/calendar_view/calendar_types.h"
#include "features/users/models/user_profile_model.h"
#include "platform/window_channel/window_launcher.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <chrono>
#include <QWidget>
#include <memory>
#include <optional>

class QPropertyAnimation;
class QStackedWidget;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

class CalendarUserSearch;
class CalendarView;
class GoogleCalendarSync;
class NotificationService;
class ProjectsPanel;
struct FlowContext;
struct ReminderRows;

// The page of "/calendar": one calendar with a row "나" for the signed-in user
// and one per followed user, and the tasks area beside it (wide windows) or
// sliding over it (narrow ones). Opening it readies the reminders and makes
// sure the user's own default project exists.
class CalendarScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 1000;

    explicit CalendarScreen(state::ProviderContainer& container, QWidget* parent = nullptr);
    ~CalendarScreen() override;

    CalendarController& controller() { return controller_; }
    CalendarView& calendarView() const { return *view_; }
    // By the window's width: the screen sits beside the navigation rail.
    bool isWide() const { return window()->width() >= wideWidth; }
    bool isTasksPanelOpen() const { return tasksPanelOpen_; }

    // The rows: "나" first, then the followed users in their order, with the
    // avatar pictures loaded so far (by address).
    static QList<CalendarRow> buildRows(const QString& userId, const QList<users::UserProfileModel>& followed,
                                        const QHash<QString, QPixmap>& avatars = {});
    static CalendarEntry toEntry(const AppointmentModel& appointment);
    // Day and month show the user's own entries; the timelines all of them.
    static QList<CalendarEntry> filterAppointments(CalendarViewKind view, const QList<CalendarEntry>& entries,
                                                   const QString& userId);

    // The pull side of the Google Calendar link, started with the first signed-in user.
    GoogleCalendarSync& googleSync() const { return *googleSync_; }

    void toggleTasksPanel();
    ProjectsPanel& projectsPanel() const { return *projectsPanel_; }
    CalendarUserSearch& userSearch() const { return *userSearch_; }
    // Opens the tasks window, or brings the open one forward.
    void openTasksWindow();
    std::optional<int> tasksWindowId() const { return tasksWindowId_; }
    // How the tasks window is started (the program itself unless set).
    void setTasksWindowLaunchOptions(platform::WindowLaunchOptions options) { tasksWindowLaunch_ = std::move(options); }

    // A tap on the calendar: a free own slot opens "새로운 일정잡기"; a month
    // cell opens its day.
    void onCalendarTapped(const CalendarHit& hit);
    // Stores a new appointment and arms its reminder when it has a lead time.
    QCoro::Task<> onSaveNewAppointment(CalendarEntry entry, std::chrono::seconds preNotificationTime);
    // "일정 확인하기" and "일정 수정하기" for an entry, once its stored lead time is read.
    void showAppointmentDetailsDialog(const CalendarEntry& entry);
    void showEditAppointmentDialog(const CalendarEntry& entry);
    QCoro::Task<> onEditAppointment(CalendarEntry previous, CalendarEntry edited, std::chrono::seconds preNotificationTime);
    QCoro::Task<> onDeleteAppointment(CalendarEntry entry);
    // A todo drag from the tasks panel began: the narrow panel gets out of the calendar's way.
    void handleTodoDragStarted();
    // The calendar view's gestures: a move, a resize, a dropped todo.
    void onEntryMoved(int entryIndex, const QDateTime& start, const QDateTime& end, int sourceRow, int targetRow);
    void onEntryResized(int entryIndex, const QDateTime& start, const QDateTime& end, int row);
    void onTodoDropped(const QByteArray& todo, const CalendarHit& hit);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchUser();
    void rebuild();
    void applyLayout();
    void ensureDefaultProject();
    void initializeNotifications();
    void showNewAppointmentDialog(const CalendarRow& row, const QDateTime& start);
    void openDetailsDialog(const CalendarEntry& entry, std::optional<std::chrono::seconds> lead);
    void openEditDialog(const CalendarEntry& entry, std::optional<std::chrono::seconds> lead);
    using LeadDialogOpener = void (CalendarScreen::*)(const CalendarEntry&, std::optional<std::chrono::seconds>);
    // Reads the entry's stored lead time, then opens the dialog while the screen is shown.
    void openWithStoredLead(const CalendarEntry& entry, LeadDialogOpener open);
    // The entry before and at its new times; nothing for an index the view no longer has.
    std::optional<std::pair<CalendarEntry, CalendarEntry>> entryAtNewTimes(int entryIndex, const QDateTime& start,
                                                                           const QDateTime& end);
    void showEntry(int entryIndex, const CalendarEntry& entry);
    FlowContext flowContext();
    bool isTimelineView() const;
    // The row id at an index of the view's rows; empty outside them.
    QString rowIdAt(int row) const;
    void loadAvatars();

    state::ProviderContainer& container_;
    CalendarController controller_;
    NotificationService& notificationService_;
    std::shared_ptr<ReminderRows> reminderRows_;

    QString userId_;
    std::optional<QString> watchedUser_;
    std::optional<QList<users::UserProfileModel>> followed_;
    std::optional<QList<AppointmentModel>> appointments_;
    state::Subscription followSubscription_;
    state::Subscription appointmentSubscription_;

    QStackedWidget* body_;
    QStackedWidget* calendarArea_;
    CalendarView* view_;
    QWidget* divider_;
    QWidget* tasksArea_;
    QWidget* compactPanel_;
    QPropertyAnimation* compactSlide_;
    ProjectsPanel* projectsPanel_;
    QWidget* detach_;
    CalendarUserSearch* userSearch_;
    QToolButton* tasksToggle_;
    bool tasksPanelOpen_ = false;
    bool defaultProjectChecked_ = false;
    GoogleCalendarSync* googleSync_ = nullptr;
    bool googleSyncStarted_ = false;
    std::optional<int> tasksWindowId_;
    platform::WindowLaunchOptions tasksWindowLaunch_;
    QHash<QString, QPixmap> avatars_; // by address; a null picture: on its way
};

} // namespace vantorel::calendar
