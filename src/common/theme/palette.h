#pragma once

#include "common/theme/app_theme.h"

#include <QColor>

// The colours of the views, named by the role they play. The shades come from
// themecolors (Material's table); a role that needs a value of its own gives it
// here, once. Views take every colour from here or from themecolors: no view
// writes a colour literal of its own.
namespace vantorel::common::palette {

// ---- Shared by every screen ----


// ---- Notes, canvases, PDFs ----


// ---- Spaces, chat, mentions and notices ----


// ---- Calendar, board, accounts and profiles, settings ----

// Shadows and veils: black (or white) at a share of opacity.
inline const QColor softShadow = QColor(0, 0, 0, 40);          // the sign-in cards, the user search field
inline const QColor raisedShadow = QColor(0, 0, 0, 90);        // the tasks panel over a narrow calendar
inline const QColor dragShadow = QColor(0, 0, 0, 14);          // each ring of a dragged todo's shadow
inline const QColor searchVeil = QColor(0, 0, 0, 128);         // behind the calendar's user search
inline const QColor mutedInk = QColor(0, 0, 0, 138);           // an unselected tab of the projects panel
inline const QColor entryDimText = QColor(255, 255, 255, 178); // an appointment's times on its colour

// The calendar's grid and cells.
inline const QColor calendarLine = themecolors::grey300;
inline const QColor calendarWeekend = themecolors::bar;
inline const QColor calendarHeaderText = themecolors::grey700;
inline const QColor calendarText = themecolors::grey900;
inline const QColor calendarOtherMonth = themecolors::grey400;
inline const QColor calendarMoreText = themecolors::grey600;         // "+2" in a full month cell
inline const QColor calendarHover = QColor(0x21, 0x96, 0xF3, 40);   // blue at 16 %
inline const QColor calendarToday = QColor(0x15, 0x65, 0xC0);       // blue 800: today's day in a month cell
inline const QColor appointmentDetailsBox = themecolors::grey50;

// The projects panel, its cards and dialogs, and the tasks window.
inline const QColor projectsPanel = themecolors::bar;
inline const QColor projectsHeader = themecolors::grey200;
inline const QColor projectCard = QColor(0xEB, 0xEB, 0xEB);
inline const QColor projectCardBorder = QColor(0xDA, 0xDA, 0xDA);   // also the completed tab's cards
inline const QColor compactBorder = QColor(0xD1, 0xD1, 0xD1);
inline const QColor todoHighlight = QColor(0xE3, 0xF2, 0xFD);       // blue 50: a dragged todo, today's cell
inline const QColor avatarGround = themecolors::grey300;
inline const QColor avatarLightBlue = QColor(0xBB, 0xDE, 0xFB);     // blue 100
inline const QColor followButton = themecolors::blue300;            // "Follow", "다음", "생성"
inline const QColor todoText = QColor(0x1D, 0x1D, 0x1F);
inline const QColor tasksWindow = QColor(0xF5, 0xF5, 0xF7);

// The sign-in pages and the profile editor.
inline const QColor authAccent = themecolors::lightBlue;            // buttons, links, the focused underline
inline const QColor authAccentDisabled = QColor(0x81, 0xD4, 0xFA); // light blue 200
inline const QColor authUnderline = themecolors::grey;
inline const QColor authHint = themecolors::grey600;
inline const QColor authFaintHint = themecolors::grey400;
inline const QColor authErrorBox = themecolors::red50;


// ---- Automation, navigation and the shared views ----


} // namespace vantorel::common::palette
