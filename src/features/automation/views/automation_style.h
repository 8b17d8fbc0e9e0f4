/*
 * Gathers the sizes, zoom limits, colours and icon glyphs of the automation views as inline
 * constants, with one helper that writes a colour as style sheet text. Painting code uses the
 * QColor values directly, while style sheets take them through css. The canvas items derive the
 * places of circle, label and remove button from the node sizes, so changing one of these moves
 * the others.
 */
#pragma once

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QColor>
#include <QString>

// The automation workspace's own sizes in one place; its colours are the theme's shades.
namespace vantorel::automation::style {

using namespace common::themecolors;

// "rgba(r,g,b,a)" for style sheets.
inline QString css(const QColor& c, double opacity = 1.0)
{
    // The colour's own alpha is not used; only the opacity argument counts. Pure red with 0.5
    // gives "rgba(255,0,0,0.5)".
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

// The variables overlay.
inline constexpr int overlayMaxWidth = 300;
inline constexpr int overlayMaxHeight = 400;
// Under the height limit of 400 this leaves 80 for what surrounds the body.
inline constexpr int overlayBodyMaxHeight = 320;
inline constexpr int overlayValueLines = 3;
inline constexpr int overlayValueLimit = 100;

// The canvas.
inline constexpr int nodeViewWidth = 100;
// Centred in the node view of width 100, which leaves 10 free on each side.
inline constexpr int nodeCircle = 80;
// Centred in the circle of 80, with 25 left on each side.
inline constexpr int nodeIconSize = 30;
inline constexpr int addRootRadius = 30;
// A diameter, not a radius: the button draws itself inside a square of 24 by 24.
inline constexpr int deleteButtonSize = 24;
inline constexpr double minZoom = 0.1;
inline constexpr double maxZoom = 4.0;
// The circle fill of custom scripts; scriptNodeColor serves the other nodes, and sourceNodeColor
// replaces either one on the source node in connection mode.
inline const QColor customNodeColor = purple;
inline const QColor scriptNodeColor = blue;
inline const QColor sourceNodeColor = orange;
// Connection curves use it at 70 percent opacity, their arrowheads at full strength.
inline const QColor lineColor = blue;
inline const QColor deepPurple = common::palette::deepPurple;
inline const QColor blueGrey = common::palette::blueGrey;
// Painted slightly below the canvas buttons that have a ring.
inline const QColor nodeShadow = common::palette::nodeShadow;

// The screen and its side panels.
inline constexpr int wideWindow = 1200;
inline constexpr int panelMinWidth = 900;
inline constexpr int panelMaxWidth = 1500;
inline constexpr int handleWidth = 4;
inline constexpr int browserSlideMs = 300;
inline constexpr double browserSlideFrom = -350;

// The cell editor.
inline const QColor editorBackground = common::palette::codeBackground;
inline const QColor editorSelection = common::palette::codeSelection;
inline const QColor outputBackground = common::palette::codeOutputBackground;
inline const QColor outputErrorText = common::palette::codeErrorText;
inline constexpr int editorFontPx = 13;
inline constexpr int editorMinHeight = 120;
inline constexpr int editorMaxHeight = 1000;
inline constexpr int outputMaxHeight = 250;

// Glyphs of the Material icon font the workspace uses beyond the shared set.
namespace glyphs {
using common::icons::Glyph;
using common::icons::IconFont;
using common::icons::material::cloudUpload;
using common::icons::material::favorite;
using common::icons::material::textFields;
// The codes lie in Unicode's private use area, so they stand for an icon only together with the
// font named beside them.
inline constexpr Glyph block{IconFont::material, 0xe14b};
inline constexpr Glyph playArrow{IconFont::material, 0xe037};
inline constexpr Glyph stop{IconFont::material, 0xe047};
inline constexpr Glyph dragIndicator{IconFont::material, 0xe945};
inline constexpr Glyph cloudDownload{IconFont::material, 0xe2c0};
inline constexpr Glyph fileDownload{IconFont::material, 0xe2c4};
inline constexpr Glyph favoriteBorder{IconFont::material, 0xe87e};
inline constexpr Glyph inbox{IconFont::material, 0xe156};
inline constexpr Glyph share{IconFont::material, 0xe80d};
inline constexpr Glyph formatBold{IconFont::material, 0xe238};
inline constexpr Glyph formatItalic{IconFont::material, 0xe23f};
inline constexpr Glyph bulletList{IconFont::material, 0xe241};
inline constexpr Glyph numberedList{IconFont::material, 0xe242};
inline constexpr Glyph formatQuote{IconFont::material, 0xe244};
inline constexpr Glyph tableChart{IconFont::material, 0xe265};
inline constexpr Glyph dragHandle{IconFont::material, 0xe25d};
inline constexpr Glyph codeOff{IconFont::material, 0xe4f3};
inline constexpr Glyph shield{IconFont::material, 0xe9e0};
inline constexpr Glyph security{IconFont::material, 0xe32a};
inline constexpr Glyph dataObject{IconFont::material, 0xead3};
} // namespace glyphs

} // namespace vantorel::automation::style
