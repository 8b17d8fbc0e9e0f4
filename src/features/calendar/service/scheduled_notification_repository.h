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

private:
    backend::BackendClient& client_;
};

} // namespace vantorel::calendar
