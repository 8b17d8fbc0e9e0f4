#pragma once

#include <QString>

namespace vantorel::platform {

// The application's assets folder: VANTOREL_ASSETS_DIR when set, else "assets"
// beside the executable (as the installed application has it).
QString assetsDir();

} // namespace vantorel::platform
