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


// ---- Automation, navigation and the shared views ----


} // namespace vantorel::common::palette
