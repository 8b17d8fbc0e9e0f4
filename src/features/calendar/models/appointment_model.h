#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace vantorel::calendar {

// One row of appointments. partnerId names the people on whose calendar rows
// the appointment shows; preNotificationTime absent means no reminder.
struct AppointmentModel {
    std::optional<QString> id;
    QString creatorId;
    QStringList partnerId;
    QString title;
    std::optional<QString> location;
    std::optional<QString> detailContent;
    QColor color;
    QDateTime createdAt;
    QDateTime startTime;
    QDateTime endTime;
    std::optional<QString> googleEventId;
    std::optional<std::chrono::milliseconds> preNotificationTime; // written in whole seconds

    // Throws vantorel::Error for a missing required column, a value of another
    // kind or a colour that is not "#" and six hexadecimal digits.
    static AppointmentModel fromJson(const QJsonObject& json);
    // The write form: every column but id; google_event_id and
    // pre_notification_time only when set. Colours as "#rrggbb".
    QJsonObject toJson() const;

    bool operator==(const AppointmentModel&) const = default;
};

// "#rrggbb" in lower case, alpha dropped.
QString colorText(const QColor& color);

} // namespace vantorel::calendar
