#pragma once

#include "common/services/navigator.h"
#include "router/route_guard.h"
#include "router/routes.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::app {
class MainNavigation;
}

namespace vantorel::router {

// The main window's router: shows the page of the current location, the
// protected pages inside one navigation shell (kept while the user moves
// between them, discarded when an authentication page is shown), runs the
// guard before every navigation and again whenever the sign-in state or the
// pending link changes, and awaits a page's exit hook before leaving it.
class AppRouter : public common::Navigator {
    Q_OBJECT
public:
    AppRouter(state::ProviderContainer& container, QList<RouteDefinition> routes, QString initialLocation = {},
              QWidget* parent = nullptr);
    ~AppRouter() override;

    const QString& location() const override { return location_; }
    QString path() const;
    // The page of the current location (inside the shell for protected pages); null before the first.
    QWidget* currentPage() const { return page_; }
    app::MainNavigation* shell() const;

    // Goes to a location (path with an optional query) without waiting.
    void go(const QString& location) override;
    // The same; completes once the page is shown, or when a later navigation took its place.
    QCoro::Task<> navigate(QString location);

    // Shows `page` over the current one until pop(); the result is what pop() was given
    // (an empty QVariant when a navigation or the router's end removed it).
    QCoro::Task<QVariant> push(QWidget* page) override;
    void pop(QVariant result = {}) override;
    int pushedCount() const override { return int(pushed_.size()); }

private:
    struct Pushed;

    GuardInput guardInput(const QString& location) const;
    std::optional<QString> loadLastRoute() const;
    void saveLastRoute(const QString& path) const;
    const RouteDefinition* routeFor(const QString& path) const;
    void showRoute(const QString& location, const RouteDefinition* route);
    void replaceBase(QWidget* widget);
    void clearPushed();

    state::ProviderContainer& container_;
    QList<RouteDefinition> routes_;
    QStackedLayout* stack_;
    QWidget* baseHost_;
    QVBoxLayout* baseLayout_;
    QPointer<QWidget> base_;
    QPointer<app::MainNavigation> shell_;
    QPointer<QWidget> page_;
    QString location_;
    std::optional<QString> currentRoute_;
    QList<Pushed*> pushed_;
    quint64 generation_ = 0;
};

} // namespace vantorel::router
