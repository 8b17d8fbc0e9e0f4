#pragma once

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QColor>

// The look of the graph view screen, in one place.
namespace vantorel::notes::graphstyle {

inline const QColor page = common::palette::graphPage;
inline const QColor bar = common::palette::graphPanel;
inline const QColor panel = common::palette::graphPanel;
inline const QColor panelLine = common::palette::notesDarkField;
inline const QColor field = common::palette::notesDarkField;
inline const QColor switchTrackOff = common::palette::graphSwitchOff;
inline const QColor card = common::palette::graphHoverCard;
inline const QColor defaultVertex = common::themecolors::grey;

// Colours of tags missing from the colour map, by the tag's index in the graph.
inline constexpr const auto& fallbackTagColors = common::palette::graphTagColors;

inline constexpr double minZoom = 0.5;
inline constexpr double maxZoom = 5.5;
inline constexpr double labelZoom = 0.65;
inline constexpr double fadedOpacity = 0.15;
inline constexpr int hoverDelayMs = 500;
inline constexpr int frameMs = 16;
inline constexpr int cardWidth = 220;
inline constexpr int panelWidth = 300;
inline constexpr int slideMs = 300;

// The label's pixel size and opacity at a zoom.
inline int labelSize(double zoom) { return zoom > 1.5 ? 14 : zoom > 1.1 ? 12 : 11; }
inline double labelOpacity(double zoom) { return zoom > 1 ? 0.9 : 0.7; }

} // namespace vantorel::notes::graphstyle
