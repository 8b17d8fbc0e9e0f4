#pragma once

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "features/automation/views/automation_style.h"

// The assistant drawer's look: dark, in the theme's shades.
namespace vantorel::automation::style::assistant {

inline const QColor background = common::palette::darkBackground;
inline const QColor surface = common::palette::darkSurface;
inline const QColor field = common::palette::darkField;
inline const QColor line = common::palette::darkTableLine;
inline const QColor mutedText = common::palette::darkMutedText;
inline const QColor accent = blue;
inline const QColor humanBubble = blue700;
inline const QColor systemTint = grey800;
inline const QColor modeOff = grey700;
inline const QColor runButton = green;
inline const QColor skipButton = grey700;
inline const QColor handle = grey800;
inline const QColor handleGrip = grey600;
inline const QColor codeHeaderText = grey700;

inline constexpr int headerIconSize = 18;
inline constexpr int modeButtonSize = 32;
inline constexpr int welcomeIconSize = 56;
inline constexpr int bodyTextPx = 14;
inline constexpr int systemTextPx = 12;
inline constexpr int handleWidth = 4;

// The drawer's width beside the cells: at least 300, at most 35 % of the
// window, or 450 once that share passes 350.
inline constexpr double minDrawerWidth = 300;
inline constexpr double maxDrawerShare = 0.35;
inline constexpr double shareLimit = 350;
inline constexpr double wideMaxDrawerWidth = 450;

namespace glyphs {
using common::icons::Glyph;
using common::icons::IconFont;
inline constexpr Glyph sparkles{IconFont::material, 0xe65f}; // auto_awesome
inline constexpr Glyph spaces{IconFont::material, 0xe1a0};   // workspaces
inline constexpr Glyph skip{IconFont::material, 0xe044};     // skip_next
inline constexpr Glyph install{IconFont::material, 0xf090};  // download
} // namespace glyphs

} // namespace vantorel::automation::style::assistant
