#pragma once

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QColor>
#include <QString>

// The notes screen's own colours and sizes.
namespace vantorel::notes::style {

inline const QColor sidebarBackground = common::palette::notesSidebar;
inline const QColor sidebarText = Qt::white;
inline const QColor sidebarMuted = common::themecolors::grey;
inline const QColor rowHover = common::palette::notesRowHover;
inline const QColor dragChip = common::themecolors::grey800;
inline const QColor divider = common::themecolors::grey400;
inline const QColor menuBackground = common::themecolors::grey900;
inline const QColor danger = common::themecolors::red;
inline constexpr int rowHeight = 32;
inline constexpr int indent = 16;
inline constexpr int menuWidth = 150;
inline constexpr int graphEntryHeight = 50;

// A colour as a style sheet value, its alpha kept.
inline QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace vantorel::notes::style
