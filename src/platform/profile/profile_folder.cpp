/*
 * Reads the environment variable on each call, with empty counting as unset, and resolves a
 * relative folder against the current directory before placing names in it.
 */
#include "platform/profile/profile_folder.h"

#include <QDir>

namespace vantorel::platform {

std::optional<QString> profileFolder()
{
    const QString folder = qEnvironmentVariable("VANTOREL_PROFILE_DIR");
    if (folder.isEmpty())
        return std::nullopt;
    return QDir(folder).absolutePath();
}

QString profilePath(const QString& name, const QString& standardPath)
{
    const std::optional<QString> folder = profileFolder();
    return folder ? QDir(*folder).filePath(name) : standardPath;
}

} // namespace vantorel::platform
