/*
 * Decides from its input alone whether a location may open. The checks go by precedence: an
 * unknown sign-in state, a pending reset link, a signed-out user, then a signed-in one. Asked
 * again with the same state, it lets through every redirect it gave, which ends the router's loop.
 */
#include "router/route_guard.h"

#include "core/log.h"
#include "router/route_paths.h"

namespace vantorel::router {

namespace {

GuardDecision lastVisited(const std::optional<QString>& lastRoute)
{
    // A stored path outside the protected prefixes is ignored, as it would only be redirected
    // again: /board gives /board, while /old or nothing gives /notes.
    if (lastRoute && hasProtectedPrefix(*lastRoute)) {
        vlog::info("📍 마지막 경로로 복원: ", *lastRoute);
        return {.redirect = *lastRoute};
    }
    return {.redirect = paths::notes};
}

} // namespace

GuardDecision routeGuard(const GuardInput& input)
{
    if (input.signInUnknown)
        return {};

    const QString path = locationPath(input.location);
    if (input.pendingLink && input.pendingLink->contains(QStringLiteral("reset-password"))) {
        if (path == paths::resetPassword)
            return {};
        vlog::info("Redirecting to reset password screen due to URL: ", vlog::linkForLog(*input.pendingLink));
        return {.redirect = paths::resetPassword};
    }

    if (!input.signedIn)
        return isAuthenticationPath(path) ? GuardDecision{} : GuardDecision{.redirect = paths::login};

    if (isAuthenticationPath(path)) {
        // Any other pending link lets a signed-in user stay on the reset page; without a link they
        // are sent on.
        if (path == paths::resetPassword && input.pendingLink)
            return {};
        return lastVisited(input.lastRoute);
    }
    if (!hasProtectedPrefix(path))
        return lastVisited(input.lastRoute);
    return {.rememberPath = path};
}

} // namespace vantorel::router
