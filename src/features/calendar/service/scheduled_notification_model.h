#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <optional>

namespace vantorel::calendar {

// A row of scheduled_notifications: the durable mirror of one armed reminder.
// scheduledTime is the moment the toast fires (the appointment's start minus
// the lead time); appointmentId is also the tag of the reminder's toast timer.
struct ScheduledNotificationModel {
    QString id;
    QString userId;
    QString appointmentId;
    QString title;
    QString body;
    QDateTime scheduledTime;
    std::optional<std::chrono::seconds> preNotificationTime;
    bool isSent = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Throws vantorel::Error naming the column that is missing or of the wrong kind.
    static ScheduledNotificationModel fromJson(const QJsonObject& row);
    // All ten columns; times as ISO 8601, the lead time in whole seconds or null.
    QJsonObject toJson() const;
    // The form of the log lines.
    QString toString() const;
};

} // namespace vantorel::calendar
