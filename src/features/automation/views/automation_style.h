#pragma once

#include "common/theme/app_theme.h"

#include <QColor>
#include <QString>

// The automation workspace's own sizes in one place; its colours are the theme's shades.
namespace vantorel::automation::style {

using namespace common::themecolors;

// "rgba(r,g,b,a)" for style sheets.
inline QString css(const QColor& c, double opacity = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacity);
}

// The variables overlay.
inline constexpr int overlayMaxWidth = 300;
inline constexpr int overlayMaxHeight = 400;
inline constexpr int overlayBodyMaxHeight = 320;
inline constexpr int overlayValueLines = 3;
inline constexpr int overlayValueLimit = 100;

} // namespace vantorel::automation::style
