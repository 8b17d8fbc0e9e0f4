#pragma once

#include <QString>
#include <QStringList>

// The locations of the main window: the authentication pages (shown without
// the navigation shell) and the prefixes of the protected pages inside it.
namespace vantorel::router {

namespace paths {
inline const QString login = QStringLiteral("/login");
inline const QString signUp = QStringLiteral("/signup");
inline const QString resetPassword = QStringLiteral("/reset-password");
inline const QString command = QStringLiteral("/command");
inline const QString automation = QStringLiteral("/automation");
inline const QString calendar = QStringLiteral("/calendar");
inline const QString board = QStringLiteral("/board");
inline const QString notes = QStringLiteral("/notes");
inline const QString extension = QStringLiteral("/extension");
inline const QString notifications = QStringLiteral("/notifications");
inline const QString settings = QStringLiteral("/settings");
} // namespace paths

// "/login", "/signup", "/reset-password".
const QStringList& authenticationPaths();
// "/command", "/automation", "/calendar", "/board", "/notes", "/extension", "/settings", "/notifications".
const QStringList& protectedPrefixes();

bool isAuthenticationPath(const QString& path);
bool hasProtectedPrefix(const QString& path);

// The path of a location: without its query and fragment ("/notes?noteId=1" → "/notes").
QString locationPath(const QString& location);

} // namespace vantorel::router
