#pragma once

#include "common/theme/app_theme.h"

#include <QColor>

// The notes screen's own colours and sizes.
namespace vantorel::notes::style {

inline const QColor sidebarBackground = QColor(0, 0, 0, 0xCF); // translucent black
inline const QColor sidebarText = Qt::white;
inline const QColor sidebarMuted = common::themecolors::grey;
inline const QColor rowHover = QColor(255, 255, 255, 0x18);
inline const QColor dragChip = common::themecolors::grey800;
inline const QColor divider = common::themecolors::grey400;
inline const QColor menuBackground = common::themecolors::grey900;
inline const QColor danger = common::themecolors::red;
inline constexpr int rowHeight = 32;
inline constexpr int indent = 16;
inline constexpr int menuWidth = 150;
inline constexpr int graphEntryHeight = 50;

} // namespace vantorel::notes::style
