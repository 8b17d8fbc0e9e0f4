#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

namespace vantorel::common {

// The colours of the theme: the shades the screens name, with Material's
// values ("blue" is blue 500, "grey 700" is grey700). Views take them from
// here rather than writing their own literals.
namespace themecolors {
inline const QColor page = Qt::white;
inline const QColor bar = QColor(0xF5, 0xF5, 0xF5);      // application bars and dialogs (grey 100)
inline const QColor lightBlue = QColor(0x03, 0xA9, 0xF4); // cursor, splash, text buttons
inline const QColor blue200 = QColor(0x90, 0xCA, 0xF9);
inline const QColor blue400 = QColor(0x42, 0xA5, 0xF5);
inline const QColor blue = QColor(0x21, 0x96, 0xF3);
inline const QColor blue600 = QColor(0x1E, 0x88, 0xE5);
inline const QColor blue700 = QColor(0x19, 0x76, 0xD2);
inline const QColor green = QColor(0x4C, 0xAF, 0x50);
inline const QColor orange = QColor(0xFF, 0x98, 0x00);
inline const QColor red50 = QColor(0xFF, 0xEB, 0xEE);
inline const QColor red300 = QColor(0xE5, 0x73, 0x73);
inline const QColor red = QColor(0xF4, 0x43, 0x36);
inline const QColor red900 = QColor(0xB7, 0x1C, 0x1C);
inline const QColor green300 = QColor(0x81, 0xC7, 0x84);
inline const QColor blue300 = QColor(0x64, 0xB5, 0xF6);
inline const QColor grey50 = QColor(0xFA, 0xFA, 0xFA);
inline const QColor red700 = QColor(0xD3, 0x2F, 0x2F);
inline const QColor purple = QColor(0x9C, 0x27, 0xB0);
inline const QColor teal = QColor(0x00, 0x96, 0x88);
inline const QColor grey = QColor(0x9E, 0x9E, 0x9E);
inline const QColor grey200 = QColor(0xEE, 0xEE, 0xEE);
inline const QColor grey300 = QColor(0xE0, 0xE0, 0xE0);
inline const QColor grey400 = QColor(0xBD, 0xBD, 0xBD);
inline const QColor grey600 = QColor(0x75, 0x75, 0x75);
inline const QColor grey700 = QColor(0x61, 0x61, 0x61);
inline const QColor grey800 = QColor(0x42, 0x42, 0x42);
inline const QColor grey900 = QColor(0x21, 0x21, 0x21);
inline const QColor snackBarGrey = QColor(0x32, 0x32, 0x32); // the standard snack bar
} // namespace themecolors

// White pages, flat light-grey bars, light-blue text buttons, selection in
// blue at 30 % opacity, underlined inputs (grey, blue with the focus),
// dialogs on light grey, dark grey menus and tooltips with white text, thin
// scroll bars.
QPalette appPalette();
QString appStyleSheet();

// Loads the bundled fonts and sets the font stack, palette and style sheet on
// the application (tooltips and menus are top-level windows: only the
// application's style sheet reaches them). Call once after the application
// object exists.
void applyAppTheme(QApplication& application);

} // namespace vantorel::common
