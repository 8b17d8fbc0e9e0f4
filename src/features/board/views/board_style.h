#pragma once

#include "common/theme/app_theme.h"

#include <QColor>
#include <QMarginsF>
#include <QSize>
#include <QSizeF>

// The board's sizes and colours in one place.
namespace vantorel::board::style {

namespace colors = common::themecolors;

// Grid tiles: at most this wide (above / at most a 1200 px window), this far apart, width / height.
inline constexpr int wideWindow = 1200;
inline constexpr int tileWidthWide = 400;
inline constexpr int tileWidthNarrow = 350;
inline constexpr int tileGap = 10;
inline constexpr double tileRatio = 1.65;

inline const QColor cardBackground = colors::grey200;
inline constexpr int cardRadius = 15;

// Image embeds of the composer and the editor.
inline const QSizeF imageDefaultSize(300, 200);
inline constexpr qreal imageMinWidth = 100, imageMaxWidth = 800, imageMinHeight = 100, imageMaxHeight = 600;
inline constexpr int imageHandle = 20;
inline const QColor imageAccent = colors::blue;
inline const QColor imagePlaceholder = colors::grey300;

// The post, composer and editor dialogs: width from the window's, 90 % up to
// 800, 85 % up to 1200, else 60 %; height 80 %.
inline QSize dialogSize(QSize window)
{
    const int w = window.width();
    const double share = w <= 800 ? 0.9 : w <= wideWindow ? 0.85 : 0.6;
    return {int(w * share), int(window.height() * 0.8)};
}

// The composer's and the editor's body: the text's distance from the box (left, top, right, bottom).
inline constexpr QMarginsF bodyMargins{12, 10, 12, 10};

// The detail screen's content viewer is at most this high.
inline constexpr int contentMaxHeight = 200;

} // namespace vantorel::board::style
