#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::platform {

// The program that shows the system's notification settings and its fixed
// arguments, or nothing when this system has none.
struct SettingsProgram {
    QString program;
    QStringList arguments;
};
std::optional<SettingsProgram> notificationSettingsProgram();

// Opens the system's notification settings ("ms-settings:notifications" on
// Windows; elsewhere a desktop settings program found on the path). Throws
// vantorel::Error when none can be opened.
void openNotificationSettings();

} // namespace vantorel::platform
