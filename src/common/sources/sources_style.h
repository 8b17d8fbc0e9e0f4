/*
 * Constants for the looks of the source button and the reference panels, kept in one place so that
 * the widgets drawing them agree on colours, sizes and timing.
 */
#pragma once

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QColor>

// The look of the source button and the reference panels.
namespace vantorel::common::sources_style {

inline constexpr int burstPeriodMs = 1500;
// With wavesPerRay this makes 22 * 2 = 44 pieces for a full burst. The comment on RayBurst in
// source_button.h quotes both numbers, so change them together.
inline constexpr int rayCount = 22;
inline constexpr int wavesPerRay = 2;
inline constexpr int burstSize = 36;         // alone
inline constexpr int progressBurstSize = 24; // beside the heading
inline const QColor rayColor = themecolors::blue400;
inline constexpr qreal rayStroke = 1.5;

inline constexpr int pillHeight = 36;
inline const QColor pillDot = themecolors::lightBlue;
inline const QColor pillText = themecolors::grey800;
inline const QColor pillBackground = themecolors::grey200;
inline const QColor pillHover = themecolors::grey300;
inline const QColor pillPressed = themecolors::grey400;

inline constexpr int headingSize = 14;
inline constexpr int detailsSize = 12;
inline const QColor detailsDefault = themecolors::blue600;

inline constexpr int panelWidth = 300;
inline const QColor panelBackground = themecolors::grey900;
inline const QColor cardBackground = themecolors::grey800;
inline const QColor cardHover = palette::darkCardHover;
inline const QColor panelText = Qt::white;
// Card snippets take this and card titles panelText, so a title stands out from its snippet.
inline const QColor secondaryText = themecolors::grey400;
inline const QColor heart = themecolors::red;

} // namespace vantorel::common::sources_style
