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
