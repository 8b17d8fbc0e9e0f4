#pragma once

#include "features/calendar/service/scheduled_notification_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::calendar {

// The rows of scheduled_notifications, read and written as the signed-in user.
class ScheduledNotificationRepository {
public:
    explicit ScheduledNotificationRepository(backend::BackendClient& client) : client_(client) {}

    // The user's reminders not yet sent whose time is not before now, earliest
    // first. A failure is logged and gives no rows.
    QCoro::Task<QList<ScheduledNotificationModel>> getPendingScheduledNotifications(QString userId);
    // Stores an unsent reminder firing at scheduledTime (written in UTC) and
    // gives the stored row. Throws vantorel::Error after logging a failure.
    QCoro::Task<ScheduledNotificationModel> createScheduledNotification(QString appointmentId, QString body,
                                                                        std::chrono::seconds preNotificationTime,
                                                                        QDateTime scheduledTime, QString title,
                                                                        QString userId);
    // Deletes every row of the appointment. Throws vantorel::Error after logging a failure.
    QCoro::Task<> deleteScheduledNotificationsByAppointment(QString appointmentId);

private:
    backend::BackendClient& client_;
};

} // namespace vantorel::calendar
