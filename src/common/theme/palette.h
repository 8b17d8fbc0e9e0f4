#pragma once

#include "common/theme/app_theme.h"

#include <QColor>
#include <QRgb>
#include <array>

// The colours of the views, named by the role they play. The shades come from
// themecolors (Material's table); a role that needs a value of its own gives it
// here, once. Views take every colour from here or from themecolors: no view
// writes a colour literal of its own.
namespace vantorel::common::palette {

// ---- Shared by every screen ----


// ---- Notes, canvases, PDFs ----

// Text on the notes' light pages: black at 87 % and at 54 %.
inline const QColor notesPrimaryText(0, 0, 0, 222);
inline const QColor notesSecondaryText(0, 0, 0, 138);
// The notes' dark panels (search, member picker, merge request form), the
// fields and cards on them, and the chips on those.
inline const QColor notesDarkPanel(0x30, 0x30, 0x30);
inline const QColor notesDarkField(0x3A, 0x3A, 0x3A);
inline const QColor notesDarkChip(0x50, 0x50, 0x50);
// The note search panel: its shadow, the rule between results and the resize grip.
inline const QColor notesSearchShadow(0, 0, 0, 90);
inline const QColor notesSearchDivider(0x44, 0x44, 0x44);
inline const QColor notesSearchGrip(255, 255, 255, 102);
// The selected row of the item search list.
inline const QColor notesItemSelected(255, 255, 255, 30);
// The selection toolbar's shadow.
inline const QColor notesToolbarShadow(0, 0, 0, 51);
// The dark tab bar and its current tab (the light bar uses the theme's greys).
inline const QColor notesTabBarDark(0x2D, 0x2D, 0x2D);
inline const QColor notesTabBarDarkCurrent(0x1E, 0x1E, 0x1E);
// The preview's tip button and the donation dialog's button.
inline const QColor notesTipButton(0x64, 0x6B, 0xF3);
inline const QColor donationButton(0x5F, 0x7F, 0xFF);
// The merge request list: the dim layer under the user panel, the panel's
// shadow and the selected user (light blue 50).
inline const QColor mergeUserDim(0, 0, 0, 26);
inline const QColor mergeUserShadow(0, 0, 0, 60);
inline const QColor mergeUserSelected(0xE1, 0xF5, 0xFE);
// The graph view: its page, bars and panels, the filter panel's shadow, the
// switch track when off, the hover card and the texts beside the white ones.
inline const QColor graphPage(0x1A, 0x1A, 0x1A);
inline const QColor graphPanel(0x2A, 0x2A, 0x2A);
inline const QColor graphPanelShadow(0, 0, 0, 120);
inline const QColor graphSwitchOff(0x4A, 0x4A, 0x4A);
inline const QColor graphHoverCard(0x21, 0x21, 0x21, 200);
inline const QColor graphMutedText(255, 255, 255, 178);
// The graph's tag panel: the panel, its toggle and an unselected row (and the search field).
inline const QColor tagPanel(0, 0, 0, 230);
inline const QColor tagToggle(0, 0, 0, 178);
inline const QColor tagRow(0, 0, 0, 51);
// Colours of tags missing from the colour map, by the tag's index in the graph.
inline constexpr std::array<QRgb, 10> graphTagColors{0xFF90CAF9, 0xFFCE93D8, 0xFFA5D6A7, 0xFFFFCC80, 0xFFFFF59D,
                                                     0xFF448AFF, 0xFFEF9A9A, 0xFFF48FB1, 0xFFB0BEC5, 0xFFFFAB91};


// ---- Spaces, chat, mentions and notices ----
// The dark knowledge-space dialogs, screens and side panel: the dialog itself,
// the cards on it, its input fields and chips, and its dividers.
inline const QColor spaceBackground = QColor(0x1E, 0x1E, 0x1E);
inline const QColor spaceSurface = QColor(0x2C, 0x2C, 0x2E);
inline const QColor spaceField = QColor(0x3A, 0x3A, 0x3C);
inline const QColor spaceLine = QColor(0x48, 0x48, 0x4A);
// Tooltips on the dark space views.
inline const QColor spaceTooltip = themecolors::grey800;

// ---- Calendar, board, accounts and profiles, settings ----


// ---- Automation, navigation and the shared views ----


} // namespace vantorel::common::palette
