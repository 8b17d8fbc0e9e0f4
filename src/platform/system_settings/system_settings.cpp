/*
 * Reaches the desktop's notification page by a settings URI on Windows and by a separate settings
 * program elsewhere. The program search returns a full path with fixed arguments, which the opener
 * then starts; finding no program and failing to start it both end in an Error.
 */
#include "platform/system_settings/system_settings.h"

#include "core/error.h"
#include "platform/url_launcher/url_opener.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace vantorel::platform {

std::optional<SettingsProgram> notificationSettingsProgram()
{
    // Desktop settings programs, each with its notification page.
    static const SettingsProgram known[] = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
        {QStringLiteral("xfce4-notifyd-config"), {}},
    };
    // Order is preference: where gnome-control-center and systemsettings are both installed, the
    // first is chosen. Its resolved path replaces the bare name, so the start needs no second
    // search.
    for (const SettingsProgram& candidate : known) {
        const QString path = QStandardPaths::findExecutable(candidate.program);
        if (!path.isEmpty())
            return SettingsProgram{path, candidate.arguments};
    }
    return std::nullopt;
}

void openNotificationSettings()
{
#ifdef Q_OS_WIN
    if (!systemUrlOpener().open(QUrl(QStringLiteral("ms-settings:notifications"))))
        throw Error(QStringLiteral("ms-settings:notifications was not opened"));
#else
    const std::optional<SettingsProgram> settings = notificationSettingsProgram();
    if (!settings)
        throw Error(QStringLiteral("no settings program was found"));
    // A detached program runs on after this application exits. The result covers only the start,
    // not what the program does later.
    if (!QProcess::startDetached(settings->program, settings->arguments))
        throw Error(QStringLiteral("%1 could not be started").arg(settings->program));
#endif
}

} // namespace vantorel::platform
