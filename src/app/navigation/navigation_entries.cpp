#include "app/navigation/navigation_entries.h"

#include "router/route_paths.h"

namespace vantorel::app {

const QList<NavigationEntry>& navigationEntries()
{
    namespace paths = router::paths;
    static const QList<NavigationEntry> entries{
        {QStringLiteral("Chat"), QStringLiteral("Chat"), paths::command, common::icons::material::chat},
        {QStringLiteral("Automation"), QStringLiteral("Automation"), paths::automation, common::icons::material::autoMode},
        {QStringLiteral("Board"), QStringLiteral("Board"), paths::board, common::icons::material::dashboard},
        {QStringLiteral("Calendar"), QStringLiteral("Calendar"), paths::calendar, common::icons::material::calendarMonth},
        {QStringLiteral("Note"), QStringLiteral("Note"), paths::notes, common::icons::material::editNote},
        {QStringLiteral("Notifications"), QStringLiteral("Notif"), paths::notifications, common::icons::material::notifications},
        {QStringLiteral("Setting"), QStringLiteral("Settings"), paths::settings, common::icons::material::settings},
    };
    return entries;
}

QString unreadBadgeText(int count)
{
    if (count <= 0)
        return {};
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

} // namespace vantorel::app
