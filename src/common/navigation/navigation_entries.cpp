/*
 * Holds the fixed table of navigation targets and the text of the unread badge.
 */
#include "common/navigation/navigation_entries.h"

#include "router/route_paths.h"

namespace vantorel::common {

const QList<NavigationEntry>& navigationEntries()
{
    namespace paths = router::paths;
    // Built at the first call and then shared, so the returned reference stays valid. The two
    // texts of an entry are not interchangeable: they differ for "Notifications" / "Notif" and
    // "Setting" / "Settings".
    static const QList<NavigationEntry> entries{
        {QStringLiteral("Chat"), QStringLiteral("Chat"), paths::command, icons::material::chat},
        {QStringLiteral("Automation"), QStringLiteral("Automation"), paths::automation, icons::material::autoMode},
        {QStringLiteral("Board"), QStringLiteral("Board"), paths::board, icons::material::dashboard},
        {QStringLiteral("Calendar"), QStringLiteral("Calendar"), paths::calendar, icons::material::calendarMonth},
        {QStringLiteral("Note"), QStringLiteral("Note"), paths::notes, icons::material::editNote},
        {QStringLiteral("Notifications"), QStringLiteral("Notif"), paths::notifications, icons::material::notifications},
        {QStringLiteral("Setting"), QStringLiteral("Settings"), paths::settings, icons::material::settings},
    };
    return entries;
}

QString unreadBadgeText(int count)
{
    if (count <= 0)
        return {};
    // 99 still shows as "99" and 100 becomes "99+"; zero and below gave an empty text above.
    if (count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

} // namespace vantorel::common
