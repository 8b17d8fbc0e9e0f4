#include "features/calendar/service/scheduled_notification_model.h"

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"

namespace vantorel::calendar {

namespace {

QDateTime requireTime(const QJsonObject& row, const QString& key)
{
    const std::optional<QDateTime> moment = timeutil::parseIso(json::requireString(row, key));
    if (!moment)
        throw Error(QStringLiteral("\"%1\" is not a timestamp").arg(key));
    return *moment;
}

} // namespace

ScheduledNotificationModel ScheduledNotificationModel::fromJson(const QJsonObject& row)
{
    ScheduledNotificationModel model;
    model.id = json::requireString(row, QStringLiteral("id"));
    model.userId = json::requireString(row, QStringLiteral("user_id"));
    model.appointmentId = json::requireString(row, QStringLiteral("appointment_id"));
    model.title = json::requireString(row, QStringLiteral("title"));
    model.body = json::requireString(row, QStringLiteral("body"));
    model.scheduledTime = requireTime(row, QStringLiteral("scheduled_time"));
    if (const std::optional<qint64> seconds = json::optInt(row, QStringLiteral("pre_notification_time")))
        model.preNotificationTime = std::chrono::seconds(*seconds);
    model.isSent = json::optBool(row, QStringLiteral("is_sent")).value_or(false);
    model.createdAt = requireTime(row, QStringLiteral("created_at"));
    model.updatedAt = requireTime(row, QStringLiteral("updated_at"));
    return model;
}

} // namespace vantorel::calendar
