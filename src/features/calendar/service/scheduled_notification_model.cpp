/*
 * Converts a reminder between its JSON row and the typed struct, and gives it a short text form
 * for logs. Reading stops with an error at the first required column that cannot be read, so no
 * partly filled model is returned. toJson() writes the same column names that fromJson() reads, so
 * a change to one needs the other.
 */
#include "features/calendar/service/scheduled_notification_model.h"

#include "core/json.h"
#include "core/row_fields.h"
#include "core/time.h"

namespace vantorel::calendar {

ScheduledNotificationModel ScheduledNotificationModel::fromJson(const QJsonObject& row)
{
    ScheduledNotificationModel model;
    model.id = json::requireString(row, QStringLiteral("id"));
    model.userId = json::requireString(row, QStringLiteral("user_id"));
    model.appointmentId = json::requireString(row, QStringLiteral("appointment_id"));
    model.title = json::requireString(row, QStringLiteral("title"));
    model.body = json::requireString(row, QStringLiteral("body"));
    model.scheduledTime = fields::requireTime(row, QStringLiteral("scheduled_time"));
    // Without a value the lead time stays empty, which is distinct from zero seconds.
    if (const std::optional<qint64> seconds = json::optInt(row, QStringLiteral("pre_notification_time")))
        model.preNotificationTime = std::chrono::seconds(*seconds);
    model.isSent = fields::flag(row, QStringLiteral("is_sent"));
    model.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    model.updatedAt = fields::requireTime(row, QStringLiteral("updated_at"));
    return model;
}

QJsonObject ScheduledNotificationModel::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("user_id"), userId);
    json.insert(QLatin1String("appointment_id"), appointmentId);
    json.insert(QLatin1String("title"), title);
    json.insert(QLatin1String("body"), body);
    // Converted to UTC first: 09:50 at +09:00 is written as 00:50 UTC.
    json.insert(QLatin1String("scheduled_time"), timeutil::toIso(scheduledTime.toUTC()));
    // An empty lead time is written as an explicit null, so the key is present either way.
    json.insert(QLatin1String("pre_notification_time"),
                preNotificationTime ? QJsonValue(qint64(preNotificationTime->count())) : QJsonValue());
    json.insert(QLatin1String("is_sent"), isSent);
    json.insert(QLatin1String("created_at"), timeutil::toIso(createdAt));
    json.insert(QLatin1String("updated_at"), timeutil::toIso(updatedAt));
    return json;
}

QString ScheduledNotificationModel::toString() const
{
    // The one arg() call fills the places in a single pass, so a "%1" inside a title is not
    // replaced in turn.
    return QStringLiteral("ScheduledNotificationModel(id: %1, userId: %2, appointmentId: %3, title: %4, "
                          "scheduledTime: %5, isSent: %6)")
        .arg(id, userId, appointmentId, title, timeutil::toIso(scheduledTime.toUTC()),
             isSent ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace vantorel::calendar
