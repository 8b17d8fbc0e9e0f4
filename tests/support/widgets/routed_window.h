#pragma once

#include "core/state/provider_container.h"
#include "platform/preferences/preferences.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "router/routes.h"

#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace vantorel::testing {

// The application's routes filling `window` from `path`, as the main window
// holds them, with the router's preferences kept in `preferencesFile`; the
// window is shown and the router returned.
inline router::AppRouter* showRoutes(QWidget& window, state::ProviderContainer& container, const QString& preferencesFile,
                                     const QString& path)
{
    container.setState(router::routerPreferencesProvider, std::make_shared<platform::Preferences>(preferencesFile));
    auto* router = new router::AppRouter(container, router::appRoutes(), path, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router);
    window.show();
    return router;
}

} // namespace vantorel::testing
