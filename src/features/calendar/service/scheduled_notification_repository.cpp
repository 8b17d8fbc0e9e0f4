/*
 * Reads, creates and deletes the rows of scheduled_notifications through the backend client. The
 * methods treat failure differently: the query logs it and returns an empty list, while creating
 * and deleting log it and throw an Error carrying the cause. Callers therefore have to handle
 * errors from the writes, and cannot tell a failed query from one without results.
 */
#include "features/calendar/service/scheduled_notification_repository.h"

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "core/error.h"
#include "core/log.h"
#include "core/time.h"

#include <QJsonArray>

namespace vantorel::calendar {

QCoro::Task<QList<ScheduledNotificationModel>> ScheduledNotificationRepository::getPendingScheduledNotifications(QString userId)
{
    QList<ScheduledNotificationModel> pending;
    try {
        // One UTC timestamp serves both the log line and the filter, in the same form in which
        // createScheduledNotification() writes scheduled_time.
        const QString now = timeutil::toIso(QDateTime::currentDateTimeUtc());
        vlog::info("[ScheduledNotificationRepo] Querying notifications after UTC: ", now);
        // Asks for this user's unsent rows due now or later; a reminder whose time has passed is
        // left out even if it was never marked as sent.
        const backend::QueryBuilder query = client_.from(QStringLiteral("scheduled_notifications"))
                                                .select()
                                                .eq(QStringLiteral("user_id"), userId)
                                                .eq(QStringLiteral("is_sent"), false)
                                                .gte(QStringLiteral("scheduled_time"), now)
                                                .order(QStringLiteral("scheduled_time"));
        const QJsonArray rows = co_await query.execute();
        vlog::info("[ScheduledNotificationRepo] Found ", rows.size(), " pending notifications");
        for (const QJsonValue& row : rows)
            pending.append(ScheduledNotificationModel::fromJson(row.toObject()));
    } catch (const std::exception& e) {
        vlog::error("[ScheduledNotificationRepo] Error fetching pending scheduled notifications: ", e.what());
        // One unreadable row makes fromJson() throw after earlier rows were appended; clearing
        // keeps a partial list from being returned.
        pending.clear();
    }
    co_return pending;
}

QCoro::Task<ScheduledNotificationModel> ScheduledNotificationRepository::createScheduledNotification(
    QString appointmentId, QString body, std::chrono::seconds preNotificationTime, QDateTime scheduledTime,
    QString title, QString userId)
{
    QString failure;
    try {
        // Carries no id, created_at or updated_at. fromJson() requires all three, so the model is
        // built from the stored row that the insert returns and not from this one.
        QJsonObject row;
        row.insert(QLatin1String("user_id"), userId);
        row.insert(QLatin1String("appointment_id"), appointmentId);
        row.insert(QLatin1String("title"), title);
        row.insert(QLatin1String("body"), body);
        row.insert(QLatin1String("scheduled_time"), timeutil::toIso(scheduledTime.toUTC()));
        row.insert(QLatin1String("pre_notification_time"), qint64(preNotificationTime.count()));
        row.insert(QLatin1String("is_sent"), false);
        const QJsonObject stored =
            co_await client_.from(QStringLiteral("scheduled_notifications")).insert(row).select().single();
        vlog::info("[ScheduledNotificationRepo] Created scheduled notification for appointment: ", appointmentId);
        co_return ScheduledNotificationModel::fromJson(stored);
    } catch (const std::exception& e) {
        // The text is copied because the exception may be gone once the handler ends, and it is
        // needed below for the log and the new error.
        failure = QString::fromUtf8(e.what());
    }
    vlog::error("[ScheduledNotificationRepo] Error creating scheduled notification: ", failure);
    throw Error(QStringLiteral("Failed to create scheduled notification: ") + failure);
}

QCoro::Task<> ScheduledNotificationRepository::deleteScheduledNotificationsByAppointment(QString appointmentId)
{
    QString failure;
    try {
        // Filters by appointment alone, so rows already marked as sent are deleted as well.
        co_await client_.from(QStringLiteral("scheduled_notifications"))
            .remove()
            .eq(QStringLiteral("appointment_id"), appointmentId)
            .execute();
        vlog::info("[ScheduledNotificationRepo] Deleted all scheduled notifications for appointment: ", appointmentId);
        // Success leaves here, so the lines after the catch block run only with a failure text
        // set.
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    vlog::error("[ScheduledNotificationRepo] Error deleting scheduled notifications by appointment: ", failure);
    throw Error(QStringLiteral("Failed to delete scheduled notifications by appointment: ") + failure);
}

} // namespace vantorel::calendar
