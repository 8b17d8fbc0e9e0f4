#include "features/calendar/service/scheduled_notification_repository.h"

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "core/log.h"
#include "core/time.h"

#include <QJsonArray>

namespace vantorel::calendar {

QCoro::Task<QList<ScheduledNotificationModel>> ScheduledNotificationRepository::getPendingScheduledNotifications(QString userId)
{
    QList<ScheduledNotificationModel> pending;
    try {
        const QString now = timeutil::toIso(QDateTime::currentDateTimeUtc());
        vlog::info("[ScheduledNotificationRepo] Querying notifications after UTC: ", now);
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
        pending.clear();
    }
    co_return pending;
}

} // namespace vantorel::calendar
