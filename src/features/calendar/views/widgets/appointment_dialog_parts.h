#pragma once

#include "features/users/models/user_profile_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class QWidget;
class QComboBox;

namespace vantorel::calendar {

// The width of the appointment dialogs for a window width: most of a narrow
// window, 45 % of a wide one up to 600, never under 300.
int appointmentDialogWidth(int windowWidth);

// The pre-notification presets of the appointment dialogs, in menu order.
struct NotificationPreset {
    QString label;
    std::chrono::seconds value;
};
const QList<NotificationPreset>& notificationPresets();

// "1일 2시간 30분 전", "45분 전"; "0분" when under a minute.
QString formatDuration(std::chrono::seconds duration);
// The days, hours and minutes the custom picker starts with.
struct DurationParts {
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
};
DurationParts splitDuration(std::chrono::seconds duration);
// The picker's result: whole minutes, nothing when the total is under one.
std::optional<std::chrono::seconds> customTotal(qint64 days, qint64 hours, qint64 minutes);

// The modal date-and-time picker: a month (2000-01-01 to 2101-01-01), the
// hour 0–23 and the minute in steps of 5. Nothing when dismissed.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget* parent, QDateTime initial);
// "사용자 정의 알림 시간": days, hours, minutes. Nothing when cancelled or under a minute.
QCoro::Task<std::optional<std::chrono::seconds>> pickCustomNotificationTime(QWidget* parent,
                                                                           std::optional<std::chrono::seconds> current);
// "알림 권한 필요": true when the user chose to open the system settings.
QCoro::Task<bool> askForNotificationPermission(QWidget* parent);
// Opens the system's notification settings; a failure shows the red snack bar on `context`.
void openSystemSettings(QWidget* context);

// The co-worker menu's entries: "선택하지 않음", then "<name>  /<real name>  /<email>".
void fillCoworkerMenu(QComboBox* menu, const QList<users::UserProfileModel>& candidates);

} // namespace vantorel::calendar
