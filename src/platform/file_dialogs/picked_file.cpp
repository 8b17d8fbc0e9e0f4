/*
 * Builds a picked file from a disk path or from bytes in memory, and gives its bytes on demand,
 * from memory first and from disk otherwise.
 */
#include "platform/file_dialogs/picked_file.h"

#include <QFile>
#include <QFileInfo>

namespace vantorel::platform {

PickedFile PickedFile::fromPath(const QString& path)
{
    const QFileInfo info(path);
    return PickedFile{info.fileName(), info.size(), path, std::nullopt};
}

PickedFile PickedFile::fromBytes(QString name, QByteArray bytes)
{
    const qint64 size = bytes.size();
    return PickedFile{std::move(name), size, std::nullopt, std::move(bytes)};
}

QString PickedFile::extension() const
{
    // So "a.tar.gz" gives "gz", ".env" gives "env", and a name ending in a dot gives an empty
    // string.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.mid(dot + 1);
}

std::optional<QByteArray> PickedFile::content() const
{
    if (bytes)
        return bytes;
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace vantorel::platform
