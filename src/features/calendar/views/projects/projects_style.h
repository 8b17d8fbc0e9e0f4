#pragma once

#include "common/theme/app_theme.h"
#include "common/theme/palette.h"

#include <QColor>
#include <QString>

// The sizes and colours of the projects panel, its tabs and dialogs.
namespace vantorel::calendar::projectsstyle {

namespace palette = common::palette;

inline const QColor panelGrey = palette::projectsPanel;   // the panel's ground
inline const QColor headerGrey = palette::projectsHeader; // the header strip
inline const QColor cardGrey = palette::projectCard;      // a project card
inline const QColor cardBorder = palette::projectCardBorder;
inline const QColor todoPanelGrey = palette::projectsPanel;
inline const QColor compactBorder = palette::compactBorder;
inline const QColor lightBlue = palette::todoHighlight;   // the dragged todo's card
inline const QColor avatarGrey = palette::avatarGround;
inline const QColor avatarLightBlue = palette::avatarLightBlue;
inline const QColor followBlue = palette::followButton;   // "Follow", "다음", "생성"
inline const QColor green = common::themecolors::green;
inline const QColor blue = common::themecolors::blue;
inline const QColor red = common::themecolors::red;
inline const QColor grey = common::themecolors::grey;
inline const QColor text = palette::todoText;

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
