#pragma once

#include <QColor>
#include <QRgb>
#include <array>

// The look of the graph view screen, in one place.
namespace vantorel::notes::graphstyle {

inline const QColor page(0xFF1A1A1A);
inline const QColor bar(0xFF2A2A2A);
inline const QColor panel(0xFF2A2A2A);
inline const QColor panelLine(0xFF3A3A3A);
inline const QColor field(0xFF3A3A3A);
inline const QColor switchTrackOff(0xFF4A4A4A);
inline const QColor card(0x21, 0x21, 0x21, 200);
inline const QColor defaultVertex(0xFF9E9E9E);

// Colours of tags missing from the colour map, by the tag's index in the graph.
inline constexpr std::array<QRgb, 10> fallbackTagColors{0xFF90CAF9, 0xFFCE93D8, 0xFFA5D6A7, 0xFFFFCC80, 0xFFFFF59D,
                                                        0xFF448AFF, 0xFFEF9A9A, 0xFFF48FB1, 0xFFB0BEC5, 0xFFFFAB91};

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
