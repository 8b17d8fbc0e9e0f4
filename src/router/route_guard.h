#pragma once

#include <QString>
#include <optional>

namespace vantorel::router {

// What the guard knows when a location is opened.
struct GuardInput {
    QString location;                   // the location being opened (path and query)
    bool signInUnknown = false;         // the sign-in state is still loading, or failed
    bool signedIn = false;              // the sign-in state holds a user
    std::optional<QString> pendingLink; // urlStateProvider
    std::optional<QString> lastRoute;   // the stored last protected path, if it could be read
};

// Where to go instead (nothing: let the navigation through), and the path to
// remember as the last protected page when it is let through.
struct GuardDecision {
    std::optional<QString> redirect;
    std::optional<QString> rememberPath;

    bool operator==(const GuardDecision&) const = default;
};

// The router-wide redirect, free of side effects other than its log lines:
// a pending reset link forces "/reset-password", signed-out users go to
// "/login", signed-in users are sent away from the authentication pages and
// unknown paths to their last protected page (or "/notes").
GuardDecision routeGuard(const GuardInput& input);

} // namespace vantorel::router
