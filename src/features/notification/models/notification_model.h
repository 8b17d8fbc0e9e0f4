#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::notification {

// One notice, one row of notifications as its recipient reads it (the
// acting user's id is never readable).
struct NotificationModel {
    QString id;
    QString userId;
    QString type;
    QString title;
    QString body;
    std::optional<QString> relatedId;
    std::optional<QString> targetType;
    std::optional<QString> targetId;
    std::optional<QString> fromUserId;
    bool isRead = false;
    QDateTime createdAt;
    std::optional<QDateTime> readAt;

    // id, user_id, type, title, body and created_at are required; is_read
    // missing or null is false. Throws vantorel::Error otherwise.
    static NotificationModel fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
    // The notice marked read at `when`.
    NotificationModel copyWith(const QDateTime& when) const;
    QString toString() const;

    // The columns a read names (select=* is refused on the table).
    static const QString& columns();

    bool operator==(const NotificationModel&) const = default;
};

} // namespace vantorel::notification
