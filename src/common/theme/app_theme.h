#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace vantorel::common {

// The colours of the main window's theme.
namespace themecolors {
inline const QColor page = Qt::white;
inline const QColor bar = QColor(0xF5, 0xF5, 0xF5);      // application bars and dialogs
inline const QColor lightBlue = QColor(0x03, 0xA9, 0xF4); // cursor, splash, text buttons
inline const QColor blue = QColor(0x21, 0x96, 0xF3);
inline const QColor grey = QColor(0x9E, 0x9E, 0x9E);
inline const QColor grey300 = QColor(0xE0, 0xE0, 0xE0);
inline const QColor grey700 = QColor(0x61, 0x61, 0x61);
inline const QColor grey800 = QColor(0x42, 0x42, 0x42);
} // namespace themecolors

// White pages, flat light-grey bars, light-blue text buttons, selection in
// blue at 30 % opacity, underlined inputs (grey, blue with the focus),
// dialogs on light grey.
QPalette appPalette();
QString appStyleSheet();

} // namespace vantorel::common
