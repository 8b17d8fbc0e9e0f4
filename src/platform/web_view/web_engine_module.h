#pragma once

#include "platform/web_view/web_page_engine.h"

#include <QString>

namespace vantorel::platform {

// The web engine module: loaded from the application's folder on the first
// call and kept loaded until the process ends; later calls give the same
// answer, a failure too.
struct WebEngineModule {
    WebPageEngineFactory create = nullptr;
    QString error; // why it could not be loaded, when create is null
};
const WebEngineModule& webEngineModule();

// The module's file name on this system (without a folder).
QString webEngineModuleFileName();

} // namespace vantorel::platform
