#pragma once

#include <QMarginsF>

// The look of the note editor in one place: margins and text sizes (its
// colours are in common/theme/palette.h).
namespace vantorel::rich_text::style {

inline constexpr QMarginsF editorMargins{100, 20, 100, 380}; // left, top, right, bottom

inline constexpr int bodyPixelSize = 16;
inline constexpr int boldPixelSize = 18; // bold text is drawn larger than body text
inline constexpr int lineHeightPercent = 140;
inline constexpr int paragraphTopMargin = 5;
inline constexpr int paragraphLeftInset = 5;
inline constexpr int indentStep = 24; // per "indent" level
inline constexpr int quoteLeftInset = 16;

struct Heading {
    int pixelSize;
    int spacing; // above and below
};
inline constexpr Heading headings[] = {{36, 3}, {28, 2}, {24, 1}, {20, 0}, {18, 0}};

inline constexpr int codePixelSize = 14;
inline constexpr int codeInset = 12;

inline constexpr int tagWeight = 600;

inline constexpr int ruleMargin = 12;

inline constexpr int checkboxSize = 14;

} // namespace vantorel::rich_text::style
