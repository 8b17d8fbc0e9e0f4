/*
 * Converts a notice between its backend JSON row and a plain value. Reading throws when a
 * mandatory field is missing and leaves absent optional ones empty; writing turns those empties
 * back into JSON null. The column list that reads send to the backend omits from_user_id, so a
 * notice fetched with it has an empty fromUserId.
 */
#include "features/notification/models/notification_model.h"

#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::notification {


NotificationModel NotificationModel::fromJson(const QJsonObject& row)
{
    NotificationModel n;
    n.id = json::requireString(row, QStringLiteral("id"));
    n.userId = json::requireString(row, QStringLiteral("user_id"));
    n.type = json::requireString(row, QStringLiteral("type"));
    n.title = json::requireString(row, QStringLiteral("title"));
    n.body = json::requireString(row, QStringLiteral("body"));
    n.relatedId = json::optString(row, QStringLiteral("related_id"));
    n.targetType = json::optString(row, QStringLiteral("target_type"));
    n.targetId = json::optString(row, QStringLiteral("target_id"));
    n.fromUserId = json::optString(row, QStringLiteral("from_user_id"));
    n.isRead = fields::flag(row, QStringLiteral("is_read"));
    n.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    n.readAt = fields::optTime(row, QStringLiteral("read_at"));
    return n;
}

QJsonObject NotificationModel::toJson() const
{
    // Empty optionals are written as explicit nulls rather than left out, so the object has the
    // same twelve keys for any notice.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("type"), type},
        {QStringLiteral("title"), title},
        {QStringLiteral("body"), body},
        {QStringLiteral("related_id"), fields::nullable(relatedId)},
        {QStringLiteral("target_type"), fields::nullable(targetType)},
        {QStringLiteral("target_id"), fields::nullable(targetId)},
        {QStringLiteral("from_user_id"), fields::nullable(fromUserId)},
        {QStringLiteral("is_read"), isRead},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
        {QStringLiteral("read_at"), readAt ? QJsonValue(timeutil::toIso(*readAt)) : QJsonValue(QJsonValue::Null)},
    };
}

// Works on a copy and leaves this notice as it was; the flag and the time are set together so that
// they agree.
NotificationModel NotificationModel::copyWith(const QDateTime& when) const
{
    NotificationModel n = *this;
    n.isRead = true;
    n.readAt = when;
    return n;
}

QString NotificationModel::toString() const
{
    return QStringLiteral("NotificationModel(id: ") + id + QStringLiteral(", userId: ") + userId
         + QStringLiteral(", type: ") + type + QStringLiteral(", title: ") + title + QStringLiteral(", isRead: ")
         + (isRead ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
}

const QString& NotificationModel::columns()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. A new field needs its column here as well as a line in fromJson.
    static const QString list =
        QStringLiteral("id,user_id,type,title,body,related_id,target_type,target_id,is_read,created_at,read_at");
    return list;
}

} // namespace vantorel::notification
