#pragma once

// The notes screen's widths by window width W: wide from 1000 (docked
// sidebar), narrow up to 600 (the chat panel becomes a bottom sheet).
namespace vantorel::notes::metrics {

inline constexpr int wideFrom = 1000;
inline constexpr int narrowUpTo = 600;
inline constexpr int drawerWidth = 300;
inline constexpr double sidebarMin = 250;
inline constexpr double sidebarMax = 400;
inline constexpr int dividerWidth = 2;
inline constexpr double chatPanelMin = 300;
inline constexpr double chatPanelMax = 700;
inline constexpr int tabBarHeight = 40;
inline constexpr int mergeBarMaxWidth = 550;
inline constexpr int mergeBarSlideMs = 300;
inline constexpr int searchSlideMs = 200;

bool isWide(int windowWidth);
bool isNarrow(int windowWidth);
double clampSidebarWidth(double width);
// The docked chat panel's upper bound U: W minus the docked sidebar (and its
// divider) minus 202, kept within 300..700.
double chatPanelUpperBound(int windowWidth, double sidebarWidth);
// The width the docked chat panel gets for its preferred width.
double dockedChatPanelWidth(double preferredWidth, int windowWidth, double sidebarWidth);
// Dragging the divider left of the panel by dx (left is negative) widens it.
double dragChatPanel(double preferredWidth, double dx, double upperBound);
// Left edge of the sidebar toggle: at the sidebar's edge less 20 while shown, else 30.
double sidebarToggleX(bool sidebarShown, double sidebarWidth);

} // namespace vantorel::notes::metrics
