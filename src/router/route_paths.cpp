/*
 * Sorts paths into authentication pages and protected ones and cuts a location down to its path;
 * both lists are built on first call and then shared.
 */
#include "router/route_paths.h"

namespace vantorel::router {

const QStringList& authenticationPaths()
{
    static const QStringList list{paths::login, paths::signUp, paths::resetPassword};
    return list;
}

const QStringList& protectedPrefixes()
{
    static const QStringList list{paths::command,   paths::automation, paths::calendar, paths::board,
                                  paths::notes,     paths::extension,  paths::settings, paths::notifications};
    return list;
}

bool isAuthenticationPath(const QString& path)
{
    return authenticationPaths().contains(path);
}

bool hasProtectedPrefix(const QString& path)
{
    // A matching beginning is enough, so /notes/5 counts through /notes, whereas
    // isAuthenticationPath() needs the whole path to match.
    for (const QString& prefix : protectedPrefixes()) {
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

QString locationPath(const QString& location)
{
    qsizetype end = location.size();
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = location.indexOf(mark);
        // The earlier mark wins: in /notes#a?b the ? sets the end to 8, then the # lowers it to 6,
        // leaving /notes.
        if (at >= 0 && at < end)
            end = at;
    }
    return location.left(end);
}

} // namespace vantorel::router
