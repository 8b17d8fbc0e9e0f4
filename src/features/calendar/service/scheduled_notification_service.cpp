/*
 * Keeps a reminder in two places, a local timer in notifications_ and a row reached through
 * repository_. Scheduling arms the timer first and then writes the row, cancelling takes the timer
 * down before deleting the rows, and restoring reads the pending rows and arms timers from them.
 * Rows hold the firing time while the timer call takes the appointment's start and the lead, so
 * the code converts between the two. Exceptions derived from std::exception end in the log, so
 * callers learn of a failed scheduling just by the empty result.
 */
#include "features/calendar/service/scheduled_notification_service.h"

#include "core/log.h"
#include "core/time.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/service/scheduled_notification_repository.h"

#include <QList>

namespace vantorel::calendar {

QCoro::Task<> ScheduledNotificationService::restoreScheduledNotifications(QString userId)
{
    try {
        vlog::info("[ScheduledNotificationService] Restoring scheduled notifications for user: ", userId);
        const QList<ScheduledNotificationModel> rows = co_await repository_.getPendingScheduledNotifications(userId);
        vlog::info("[ScheduledNotificationService] Found ", rows.size(), " pending notifications");
        for (const ScheduledNotificationModel& row : rows) {
            // A try of its own for each row: one reminder that cannot be armed is logged and the
            // rest are still restored.
            try {
                const QDateTime local = row.scheduledTime.toLocalTime();
                // The clock is read again here because time has passed since the query, and a
                // reminder may have come due meanwhile.
                if (local < QDateTime::currentDateTime()) {
                    vlog::info("[ScheduledNotificationService] Skipping past notification: ", row.id,
                               " (local: ", timeutil::toIso(local), ")");
                    continue;
                }
                const std::chrono::seconds lead = row.preNotificationTime.value_or(std::chrono::seconds(0));
                // Undoes the subtraction made when the reminder was scheduled: a row firing at
                // 09:50 with a lead of 600 s gives a start of 10:00. A row without a lead counts
                // as 0 s, so start and firing time are equal.
                const QDateTime start = local.addSecs(lead.count());
                vlog::info("[ScheduledNotificationService] Restoring - UTC: ", timeutil::toIso(row.scheduledTime.toUTC()),
                           ", Local: ", timeutil::toIso(local), ", Appointment: ", timeutil::toIso(start));
                notifications_.scheduleAppointmentNotification(row.body, row.appointmentId, lead, start, row.title);
                vlog::info("[ScheduledNotificationService] Restored notification: ", row.id);
            } catch (const std::exception& e) {
                vlog::error("[ScheduledNotificationService] Error restoring notification ", row.id, ": ", e.what());
            }
        }
        vlog::info("[ScheduledNotificationService] Notification restoration completed");
    } catch (const std::exception& e) {
        vlog::error("[ScheduledNotificationService] Error restoring notifications: ", e.what());
    }
}

QCoro::Task<std::optional<ScheduledNotificationModel>> ScheduledNotificationService::scheduleAppointmentNotification(
    QString appointmentId, QString body, std::chrono::seconds preNotificationTime, QDateTime startTime, QString title,
    QString userId)
{
    try {
        // A start of 10:00 with a lead of 600 s fires at 09:50; at 09:55 the reminder is skipped
        // although the appointment is still ahead.
        const QDateTime firing = startTime.addSecs(-preNotificationTime.count());
        if (firing < QDateTime::currentDateTime()) {
            vlog::info("[ScheduledNotificationService] Notification time is in the past, skipping");
            co_return std::nullopt;
        }
        // Armed before the first co_await, so the local reminder does not wait for the backend.
        notifications_.scheduleAppointmentNotification(body, appointmentId, preNotificationTime, startTime, title);
        vlog::info("[ScheduledNotificationService] Local notification scheduled for ", appointmentId);
        const QDateTime utc = firing.toUTC();
        ScheduledNotificationModel row = co_await repository_.createScheduledNotification(
            appointmentId, body, preNotificationTime, utc, title, userId);
        vlog::info("[ScheduledNotificationService] Server notification saved for ", appointmentId,
                   " (UTC: ", timeutil::toIso(utc), ")");
        co_return row;
    } catch (const std::exception& e) {
        vlog::error("[ScheduledNotificationService] Error scheduling notification: ", e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<> ScheduledNotificationService::cancelAppointmentNotification(QString appointmentId)
{
    try {
        // Comes before the deletion so that the timer is down even when the backend call fails.
        notifications_.cancelNotification(appointmentId);
        vlog::info("[ScheduledNotificationService] Cancelled local notification for ", appointmentId);
        co_await repository_.deleteScheduledNotificationsByAppointment(appointmentId);
        vlog::info("[ScheduledNotificationService] Deleted server notifications for ", appointmentId);
    } catch (const std::exception& e) {
        vlog::error("[ScheduledNotificationService] Error cancelling notification: ", e.what());
    }
}

} // namespace vantorel::calendar
