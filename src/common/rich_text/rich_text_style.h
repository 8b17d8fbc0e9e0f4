#pragma once

#include <QColor>
#include <QMarginsF>

// The look of the note editor in one place: margins, text sizes and colours.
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
inline const QColor codeText = QColor(0x24, 0x29, 0x2E);
inline const QColor codeBackground = QColor(0xEE, 0xEE, 0xEE);
inline const QColor codeBorder = QColor(0xE0, 0xE0, 0xE0);

inline const QColor bodyText = Qt::black;
inline const QColor struckText = QColor(0x9E, 0x9E, 0x9E); // grey
inline const QColor linkText = QColor(0x21, 0x96, 0xF3);   // blue
inline const QColor quoteBar = QColor(0xBD, 0xBD, 0xBD);
inline constexpr int tagWeight = 600;

inline const QColor ruleColor = QColor(0xBD, 0xBD, 0xBD); // grey 400
inline constexpr int ruleMargin = 12;

inline const QColor checkboxColor = QColor(0x03, 0xA9, 0xF4); // light blue
inline constexpr int checkboxSize = 14;

inline const QColor unknownChipFill = QColor(0xEE, 0xEE, 0xEE);
inline const QColor unknownChipText = QColor(0x61, 0x61, 0x61);

} // namespace vantorel::rich_text::style
