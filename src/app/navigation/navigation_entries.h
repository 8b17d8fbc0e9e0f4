#pragma once

#include "common/theme/app_icons.h"

#include <QList>
#include <QString>

namespace vantorel::app {

// One area of the application as the shell offers it.
struct NavigationEntry {
    QString railTooltip;
    QString bottomLabel;
    QString route;
    common::icons::Glyph glyph; // the entry's icon
};

// Chat, Automation, Board, Calendar, Note, Notifications, Setting, in that order.
const QList<NavigationEntry>& navigationEntries();

// The rail at this width and above, the bottom bar below.
inline constexpr int railMinimumWidth = 1000;

// The unread badge's text: nothing for 0 (or less), the number up to 99, "99+" above.
QString unreadBadgeText(int count);

} // namespace vantorel::app
