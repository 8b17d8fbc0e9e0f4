#pragma once

#include "core/state/subscription.h"
#include "features/calendar/models/appointment_model.h"
#include "features/calendar/views/calendar_view/calendar_controller.h"
#include "features/calendar/views/calendar_view/calendar_types.h"
#include "features/users/models/user_profile_model.h"

#include <QCoroTask>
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
class NotificationService;
class ProjectsPanel;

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
    bool isWide() const { return width() >= wideWidth; }
    bool isTasksPanelOpen() const { return tasksPanelOpen_; }

    // The rows: "나" first, then the followed users in their order.
    static QList<CalendarRow> buildRows(const QString& userId, const QList<users::UserProfileModel>& followed);
    static CalendarEntry toEntry(const AppointmentModel& appointment);
    // Day and month show the user's own entries; the timelines all of them.
    static QList<CalendarEntry> filterAppointments(CalendarViewKind view, const QList<CalendarEntry>& entries,
                                                   const QString& userId);

    void toggleTasksPanel();
    // A todo drag from the panel begins: the sliding panel makes way for the calendar.
    void handleTodoDragStarted();
    ProjectsPanel& projectsPanel() const { return *projectsPanel_; }
    CalendarUserSearch& userSearch() const { return *userSearch_; }
    // Opens the tasks window, or brings the open one forward.
    void openTasksWindow();
    std::optional<int> tasksWindowId() const { return tasksWindowId_; }

    // A tap on the calendar: a free own slot opens "새로운 일정잡기"; a month
    // cell opens its day.
    void onCalendarTapped(const CalendarHit& hit);
    // Stores a new appointment and arms its reminder when it has a lead time.
    QCoro::Task<> onSaveNewAppointment(CalendarEntry entry, std::chrono::seconds preNotificationTime);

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

    state::ProviderContainer& container_;
    CalendarController controller_;
    NotificationService& notificationService_;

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
    std::optional<int> tasksWindowId_;
};

} // namespace vantorel::calendar
