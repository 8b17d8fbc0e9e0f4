#pragma once

#include <QCoroTask>
#include <QString>

namespace vantorel::calendar {

class NotificationService;
class ScheduledNotificationRepository;

// Pairs the reminders' toast timers with their rows: the timers live only as
// long as the window, the rows are what lasts.
class ScheduledNotificationService {
public:
    ScheduledNotificationService(ScheduledNotificationRepository& repository, NotificationService& notifications)
        : repository_(repository), notifications_(notifications)
    {
    }

    // Arms the timers of the user's pending reminders again (once per sign-in).
    // Writes no rows; never fails: failures are logged.
    QCoro::Task<> restoreScheduledNotifications(QString userId);

private:
    ScheduledNotificationRepository& repository_;
    NotificationService& notifications_;
};

} // namespace vantorel::calendar
