#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

#include "features/calendar/service/scheduled_notification_model.h"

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

    // Arms the reminder at startTime - preNotificationTime and stores its row.
    // A time already past: neither. Never fails: a failure is logged and gives
    // nothing (a timer already armed stays).
    QCoro::Task<std::optional<ScheduledNotificationModel>> scheduleAppointmentNotification(
        QString appointmentId, QString body, std::chrono::seconds preNotificationTime, QDateTime startTime,
        QString title, QString userId);
    // Cancels the timer and deletes the appointment's rows. Never fails.
    QCoro::Task<> cancelAppointmentNotification(QString appointmentId);

private:
    ScheduledNotificationRepository& repository_;
    NotificationService& notifications_;
};

} // namespace vantorel::calendar
