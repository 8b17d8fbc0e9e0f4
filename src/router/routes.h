#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::router {

// One location of the main window and the page it builds. Protected pages
// are shown inside the navigation shell; onExit runs (and is awaited) when
// the router is about to leave the page for another route.
struct RouteDefinition {
    QString path;
    bool insideShell = false;
    std::function<QWidget*(state::ProviderContainer&)> build;
    std::function<QCoro::Task<>()> onExit;
};

// The authentication routes, then the protected ones.
QList<RouteDefinition> appRoutes();

// The exit hook of "/notes": awaits the mounted notes screen's save callback,
// when one is published; a failed save is logged and the page is left anyway.
QCoro::Task<> saveNoteBeforeLeaving();

} // namespace vantorel::router
