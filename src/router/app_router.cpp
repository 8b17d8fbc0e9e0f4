/*
 * Turns a location into a visible page. go() starts navigate() detached; navigate() asks the guard
 * until it stops redirecting, awaits the exit hook of the page being left and hands the target to
 * showRoute(), which keeps, rebuilds or blanks the page beneath the pushed ones. Each navigation
 * takes a new generation_, and one that finds a newer number after its wait gives up. push() puts
 * a page on top and waits for a completion that pop() sets; showing a route or destroying the
 * router pops whatever is left.
 */
#include "router/app_router.h"

#include "app/navigation/main_navigation.h"
#include "common/services/signed_in_user.h"
#include "common/services/url_state_provider.h"
#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"
#include "router/route_paths.h"
#include "router/router_preferences.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace vantorel::router {

namespace {
// A guard that keeps redirecting (a stored path that redirects again) stops here.
constexpr int maxRedirects = 8;
} // namespace

// One page shown by push(), owned through pushed_ until pop() deletes the entry. The page pointer
// turns null if the widget is deleted elsewhere; pop() then skips the widget but still delivers
// the result.
struct AppRouter::Pushed {
    QPointer<QWidget> page;
    async::Completion<QVariant> result;
};

AppRouter::AppRouter(state::ProviderContainer& container, QList<RouteDefinition> routes, QString initialLocation,
                     QWidget* parent)
    : common::Navigator(parent), container_(container), routes_(std::move(routes)), stack_(new QStackedLayout(this)),
      baseHost_(new QWidget(this)), baseLayout_(new QVBoxLayout(baseHost_))
{
    setObjectName(QStringLiteral("AppRouter"));
    baseLayout_->setContentsMargins(0, 0, 0, 0);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(baseHost_);

    // The guard runs again whenever who is signed in or the pending link changes.
    container_.watch(common::authStateProvider, this, [this](const auto&) { go(location_); });
    container_.watch(common::urlStateProvider, this, [this](const auto&) { go(location_); });

    if (initialLocation.isEmpty() || locationPath(initialLocation) == QStringLiteral("/"))
        initialLocation = paths::notes;
    go(initialLocation);
}

AppRouter::~AppRouter()
{
    // The QPointer in navigate() is not yet null inside this destructor, so the new number is what
    // stops a navigation that resumes during clearPushed().
    ++generation_;
    clearPushed();
}

app::MainNavigation* AppRouter::shell() const
{
    return shell_;
}

QString AppRouter::path() const
{
    return locationPath(location_);
}

void AppRouter::go(const QString& location)
{
    async::runDetached([self = QPointer<AppRouter>(this), location]() -> QCoro::Task<> {
        if (self)
            co_await self->navigate(location);
    }, "navigation");
}

QCoro::Task<> AppRouter::navigate(QString location)
{
    const quint64 generation = ++generation_;
    QPointer<AppRouter> self(this);

    QString target = location;
    // For a signed-in user with /board stored, /login takes two rounds: the first redirects to
    // /board, the second lets it through and stores /board again.
    for (int hop = 0; hop < maxRedirects; ++hop) {
        const GuardDecision decision = routeGuard(guardInput(target));
        if (!decision.redirect) {
            if (decision.rememberPath)
                saveLastRoute(*decision.rememberPath);
            break;
        }
        target = *decision.redirect;
    }

    const RouteDefinition* next = routeFor(locationPath(target));
    const RouteDefinition* current = currentRoute_ ? routeFor(*currentRoute_) : nullptr;
    // A change of query alone finds the same entry of routes_, so the page is not being left and
    // its hook does not run.
    if (current && current != next && current->onExit) {
        // Copied into the coroutine, since routes_ and its hooks go away if the router is
        // destroyed during the wait.
        const auto hook = current->onExit;
        co_await hook();
        // The order matters: generation_ may be read only while the router exists.
        if (!self || generation != generation_)
            co_return;
    }
    showRoute(target, next);
}

QCoro::Task<QVariant> AppRouter::push(QWidget* page)
{
    auto* entry = new Pushed{page, {}};
    pushed_.append(entry);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    // Copied before the wait because pop() deletes the entry before it sets the result.
    const async::Completion<QVariant> result = entry->result;
    QVariant value = co_await result;
    co_return value;
}

void AppRouter::pop(QVariant result)
{
    if (pushed_.isEmpty())
        return;
    Pushed* entry = pushed_.takeLast();
    if (entry->page) {
        stack_->removeWidget(entry->page);
        entry->page->deleteLater();
    }
    stack_->setCurrentWidget(pushed_.isEmpty() ? baseHost_ : pushed_.last()->page.data());
    async::Completion<QVariant> completion = entry->result;
    delete entry;
    // Comes last because it may resume the waiting push(), whose caller can push again or destroy
    // the router: the stack must be settled by now and no member touched afterwards.
    completion.setValue(std::move(result));
}

void AppRouter::clearPushed()
{
    while (!pushed_.isEmpty())
        pop();
}

GuardInput AppRouter::guardInput(const QString& location) const
{
    const auto signIn = container_.read(common::authStateProvider);
    GuardInput input{.location = location,
                     .signInUnknown = signIn.isLoading() || signIn.hasError(),
                     .signedIn = signIn.hasValue() && signIn.valueOrNull()->has_value(),
                     .pendingLink = container_.read(common::urlStateProvider),
                     .lastRoute = std::nullopt};
    // Read only when the guard may need it.
    if (input.signedIn && !hasProtectedPrefix(locationPath(location)))
        input.lastRoute = loadLastRoute();
    return input;
}

std::optional<QString> AppRouter::loadLastRoute() const
{
    try {
        return container_.read(routerPreferencesProvider)->getString(platform::prefkeys::lastRoute);
    } catch (const std::exception& e) {
        vlog::warn("⚠️ 마지막 경로 로드 실패: ", e.what());
        return std::nullopt;
    }
}

void AppRouter::saveLastRoute(const QString& path) const
{
    try {
        container_.read(routerPreferencesProvider)->setString(platform::prefkeys::lastRoute, path);
    } catch (const std::exception& e) {
        vlog::warn("⚠️ 마지막 경로 저장 실패: ", e.what());
    }
}

const RouteDefinition* AppRouter::routeFor(const QString& path) const
{
    for (const RouteDefinition& route : routes_) {
        if (route.path == path)
            return &route;
    }
    return nullptr;
}

void AppRouter::showRoute(const QString& location, const RouteDefinition* route)
{
    const std::optional<QString> routePath = route ? std::optional<QString>(route->path) : std::nullopt;
    // From /notes?noteId=1 to /notes?noteId=2 the page stays and only locationChanged reports the
    // new query. A page deleted elsewhere leaves page_ null and is built again.
    const bool samePage = routePath == currentRoute_ && (page_ || !route);
    // Pushed pages are closed even when the page beneath them stays.
    clearPushed();
    if (!samePage) {
        if (!route) {
            replaceBase(new QWidget());
            page_ = nullptr;
        } else if (route->insideShell) {
            if (!shell_) {
                auto* shell = new app::MainNavigation(container_, this);
                replaceBase(shell);
                shell_ = shell;
            }
            QWidget* page = route->build(container_);
            shell_->setPage(page);
            page_ = page;
        } else {
            QWidget* page = route->build(container_);
            replaceBase(page);
            page_ = page;
        }
        currentRoute_ = routePath;
    }
    const bool moved = location_ != location;
    location_ = location;
    if (moved || !samePage)
        emit locationChanged(location_);
}

void AppRouter::replaceBase(QWidget* widget)
{
    if (base_) {
        baseLayout_->removeWidget(base_);
        // Outside the layout it is still a child of baseHost_ until the event loop deletes it, and
        // would stay visible. Deletion is put off because the navigation may have started in one
        // of its own signal handlers.
        base_->hide();
        base_->deleteLater();
    }
    // Forgets the shell now, though its deletion comes later, so the next protected route builds a
    // new one.
    if (base_ == shell_.data())
        shell_ = nullptr;
    base_ = widget;
    widget->setParent(baseHost_);
    baseLayout_->addWidget(widget);
    widget->show();
}

} // namespace vantorel::router
