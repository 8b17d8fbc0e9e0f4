#include "common/theme/app_theme.h"

namespace vantorel::common {

QPalette appPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, themecolors::page);
    palette.setColor(QPalette::Base, themecolors::page);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Button, themecolors::bar);
    palette.setColor(QPalette::ButtonText, themecolors::lightBlue);
    QColor selection = themecolors::blue;
    selection.setAlphaF(0.3);
    palette.setColor(QPalette::Highlight, selection);
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::Link, themecolors::lightBlue);
    return palette;
}

QString appStyleSheet()
{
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
        "QTextEdit, QPlainTextEdit { selection-background-color: rgba(33, 150, 243, 0.3); selection-color: black; }");
}

} // namespace vantorel::common
