/*
 * Works out the notes screen's layout numbers from the window, sidebar and preferred widths, in
 * pure functions that keep no state.
 */
#include "features/notes/views/note_screen/note_screen_metrics.h"

#include <algorithm>

namespace vantorel::notes::metrics {

bool isWide(int windowWidth) { return windowWidth >= wideFrom; }
bool isNarrow(int windowWidth) { return windowWidth <= narrowUpTo; }

double clampSidebarWidth(double width) { return std::clamp(width, sidebarMin, sidebarMax); }

double chatPanelUpperBound(int windowWidth, double sidebarWidth)
{
    // A window of 1200 with a sidebar of 250 leaves 1200 - 252 - 202 = 746, cut to 700; at 1000
    // with a sidebar of 300 it is 496. Below 1000 the sidebar takes no room.
    const double docked = isWide(windowWidth) ? sidebarWidth + dividerWidth : 0;
    return std::clamp(windowWidth - docked - 202, chatPanelMin, chatPanelMax);
}

double dockedChatPanelWidth(double preferredWidth, int windowWidth, double sidebarWidth)
{
    // The upper bound is itself at least chatPanelMin, which std::clamp needs.
    return std::clamp(preferredWidth, chatPanelMin, chatPanelUpperBound(windowWidth, sidebarWidth));
}

double dragChatPanel(double preferredWidth, double dx, double upperBound)
{
    // A drag of -50 turns 400 into 450. The caller's bound may lie below the minimum, so std::max
    // keeps the clamp's limits in order.
    return std::clamp(preferredWidth - dx, chatPanelMin, std::max(chatPanelMin, upperBound));
}

double sidebarToggleX(bool sidebarShown, double sidebarWidth) { return sidebarShown ? sidebarWidth - 20 : 30; }

} // namespace vantorel::notes::metrics
