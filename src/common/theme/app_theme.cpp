/*
 * Builds the application's look from a palette and a style sheet and installs both along with the
 * fonts and the widget style. The palette takes its shades from themecolors, while the sheet
 * spells the same ones out as hex and rgba literals, so a changed shade has to be changed in both.
 * applyAppTheme ties the parts together, and its order of calls matters.
 */
#include "common/theme/app_theme.h"

#include "common/theme/app_fonts.h"
#include "common/theme/emoji_text_style.h"

#include <QApplication>
#include <QToolTip>

namespace vantorel::common {

QPalette appPalette()
{
    QPalette palette;
    // Without a colour group, setColor fills the active, inactive and disabled groups alike; the
    // greyed text of disabled buttons and inputs comes from the style sheet.
    palette.setColor(QPalette::Window, themecolors::page);
    palette.setColor(QPalette::Base, themecolors::page);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, themecolors::bar);
    palette.setColor(QPalette::ButtonText, themecolors::lightBlue);
    // A copy, because the theme colour is const. At 30 % over the white page it gives about (188,
    // 224, 251), light enough for the black highlighted text.
    QColor selection = themecolors::blue;
    selection.setAlphaF(0.3);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Link, themecolors::lightBlue);
    palette.setColor(QPalette::ToolTipBase, themecolors::grey700);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    return palette;
}

QString appStyleSheet()
{
    // For equally specific rules the later one wins: a pressed button is usually hovered too, so
    // :pressed must stay after :hover.
    return QStringLiteral(
        "QMenuBar, QToolBar, QStatusBar { background: #F5F5F5; border: none; }"
        "QDialog, QMessageBox { background: #F5F5F5; }"
        "QPushButton { color: #03A9F4; background: transparent; border: none; padding: 6px 12px; }"
        "QPushButton:hover { background: rgba(3, 169, 244, 0.08); border-radius: 4px; }"
        "QPushButton:pressed { background: rgba(3, 169, 244, 0.2); border-radius: 4px; }"
        "QPushButton:disabled { color: #9E9E9E; }"
        "QLineEdit { background: transparent; border: none; border-bottom: 1px solid #9E9E9E; padding: 4px 0; "
        "selection-background-color: rgba(33, 150, 243, 0.3); selection-color: black; }"
        "QLineEdit:focus { border-bottom: 2px solid #2196F3; }"
        "QLineEdit:disabled { color: #9E9E9E; }"
        "QTextEdit, QPlainTextEdit { selection-background-color: rgba(33, 150, 243, 0.3); selection-color: black; }"
        "QToolTip { color: white; background-color: #616161; border: none; border-radius: 4px; "
        "padding: 6px 8px; font-size: 12px; }"
        "QMenu { background: #424242; color: white; border: none; padding: 6px 0; }"
        "QMenu::item { padding: 8px 24px 8px 12px; background: transparent; }"
        "QMenu::item:selected { background: #616161; }"
        "QMenu::icon { padding-left: 8px; }"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
        "QScrollBar::handle { background: rgba(0, 0, 0, 0.28); border-radius: 2px; }"
        "QScrollBar::handle:hover { background: rgba(0, 0, 0, 0.45); }"
        "QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::handle:horizontal { min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
}

void applyAppTheme(QApplication& application)
{
    loadAppFonts();
    // The application takes ownership of the style. It is set before the palette because switching
    // styles can reset the palette.
    QApplication::setStyle(new EmojiTextStyle);
    QApplication::setFont(appFont());
    application.setPalette(appPalette());
    // Tooltips keep a palette of their own, so it is set separately.
    QToolTip::setPalette(appPalette());
    application.setStyleSheet(appStyleSheet());
}

} // namespace vantorel::common
