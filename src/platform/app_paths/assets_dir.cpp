/*
 * Resolves the assets folder anew on each call; an empty environment variable counts as unset.
 */
#include "platform/app_paths/assets_dir.h"

#include <QCoreApplication>
#include <QDir>

namespace vantorel::platform {

QString assetsDir()
{
    const QString configured = qEnvironmentVariable("VANTOREL_ASSETS_DIR");
    if (!configured.isEmpty())
        return configured;
    // applicationDirPath needs an existing QCoreApplication.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets"));
}

} // namespace vantorel::platform
