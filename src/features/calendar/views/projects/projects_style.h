#pragma once

#include "common/theme/app_theme.h"

#include <QColor>
#include <QString>

// The sizes and colours of the projects panel, its tabs and dialogs.
namespace vantorel::calendar::projectsstyle {

inline const QColor panelGrey = QColor(0xF5, 0xF5, 0xF5);   // the panel's ground
inline const QColor headerGrey = QColor(0xEE, 0xEE, 0xEE);  // the header strip
inline const QColor cardGrey = QColor(0xEB, 0xEB, 0xEB);    // a project card
inline const QColor todoPanelGrey = QColor(0xF5, 0xF5, 0xF5);
inline const QColor compactBorder = QColor(0xD1, 0xD1, 0xD1);
inline const QColor lightBlue = QColor(0xE3, 0xF2, 0xFD);   // the dragged todo's card
inline const QColor avatarGrey = QColor(0xE0, 0xE0, 0xE0);
inline const QColor avatarLightBlue = QColor(0xBB, 0xDE, 0xFB);
inline const QColor followBlue = QColor(0x64, 0xB5, 0xF6);  // "Follow", "다음", "생성"
inline const QColor green = common::themecolors::green;
inline const QColor blue = common::themecolors::blue;
inline const QColor red = common::themecolors::red;
inline const QColor grey = common::themecolors::grey;
inline const QColor text = QColor(0x1D, 0x1D, 0x1F);

// The checkboxes of todos and choices: grey outline, blue when ticked.
inline QString checkBoxCss()
{
    return QStringLiteral("QCheckBox::indicator { width: 16px; height: 16px; border-radius: 3px;"
                          " border: 2px solid %1; background: white; }"
                          "QCheckBox::indicator:checked { background: %2; border-color: %2; }")
        .arg(common::themecolors::grey600.name(), blue.name());
}

inline constexpr int cardRadius = 12;
inline constexpr int dragCardWidth = 250;
inline constexpr int swipeLabelInset = 20;

} // namespace vantorel::calendar::projectsstyle
