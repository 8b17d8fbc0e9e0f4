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
// The notes screen: its dark sidebar and drawer, the tree's rows and marks.
inline const QColor notesSidebar = QColor(0, 0, 0, 0xCF);          // translucent black
inline const QColor notesRowHover = QColor(255, 255, 255, 0x18);
inline const QColor notesControlHover = QColor(255, 255, 255, 30); // white at 12 %
inline const QColor notesGraphEntryRule = QColor(255, 255, 255, 38); // white at 15 %
inline const QColor notesMenuHover = QColor(255, 255, 255, 25);    // white at 10 %
inline const QColor notesLoadError = QColor(0xFF, 0x8A, 0x80);     // red A100 on the dark sidebar
inline const QColor notesFolderIcon = QColor(0xFF, 0xCA, 0x28);    // amber 400
inline const QColor notesDrawerScrim = QColor(0, 0, 0, 0x55);

// ---- Spaces, chat, mentions and notices ----


// ---- Calendar, board, accounts and profiles, settings ----


// ---- Automation, navigation and the shared views ----


} // namespace vantorel::common::palette
