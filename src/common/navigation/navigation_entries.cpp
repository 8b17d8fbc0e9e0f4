#include "common/navigation/navigation_entries.h"

#include "router/route_paths.h"

namespace vantorel::common {

const QList<NavigationEntry>& navigationEntries()
{
    namespace paths = router::paths;
    static const QList<NavigationEntry> entries{
        {QStringLiteral("Chat"), QStringLiteral("Chat"), paths::command, QStringLiteral("✉")},
        {QStringLiteral("Automation"), QStringLiteral("Automation"), paths::automation, QStringLiteral("⚡")},
        {QStringLiteral("Board"), QStringLiteral("Board"), paths::board, QStringLiteral("☷")},
        {QStringLiteral("Calendar"), QStringLiteral("Calendar"), paths::calendar, QStringLiteral("▦")},
        {QStringLiteral("Note"), QStringLiteral("Note"), paths::notes, QStringLiteral("✎")},
        {QStringLiteral("Notifications"), QStringLiteral("Notif"), paths::notifications, QStringLiteral("⚑")},
        {QStringLiteral("Setting"), QStringLiteral("Settings"), paths::settings, QStringLiteral("⚙")},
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

} // namespace vantorel::common
