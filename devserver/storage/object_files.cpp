/*
 * Keeps each version of an object as one file below a root folder. Writing, reading and removing
 * get their path from pathOf, and each handles its empty result differently: write throws, read
 * returns nullopt, remove does nothing. No record of the files is held here, so the caller has to
 * keep bucket and version.
 */
#include "devserver/storage/object_files.h"

#include "core/error.h"
#include "core/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

namespace vantorel::devserver {

ObjectFiles::ObjectFiles(QString root) : root_(std::move(root)) {}

QString ObjectFiles::pathOf(const QString& bucket, const QString& version) const
{
    if (QUuid::fromString(version).isNull() || bucket.isEmpty())
        return {};
    // Every byte but letters, digits, "-", "_" and "~" is escaped, dots too: the
    // folder name is one segment, never "." or "..", and valid on Windows as well.
    const QString folder = QString::fromLatin1(QUrl::toPercentEncoding(bucket, QByteArray(), "."));
    // The uuid is printed anew from its parsed form, so one given in braces or capitals leads to
    // the same file.
    return root_ + QLatin1Char('/') + folder + QLatin1Char('/') + QUuid::fromString(version).toString(QUuid::WithoutBraces);
}

void ObjectFiles::write(const QString& bucket, const QString& version, const QByteArray& bytes) const
{
    const QString path = pathOf(bucket, version);
    if (path.isEmpty())
        throw Error(QStringLiteral("Invalid object version"), QStringLiteral("storage"));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Error(QStringLiteral("Could not create the storage folder"), QStringLiteral("storage"));
    // QSaveFile puts the bytes under the final name only at commit(), so a failed write leaves no
    // half-written object there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Could not write the object: %1").arg(file.errorString()), QStringLiteral("storage"));
}

std::optional<QByteArray> ObjectFiles::read(const QString& bucket, const QString& version) const
{
    const QString path = pathOf(bucket, version);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void ObjectFiles::remove(const QString& bucket, const QString& version) const
{
    const QString path = pathOf(bucket, version);
    if (path.isEmpty() || !QFile::exists(path))
        return;
    // A file that cannot be deleted is logged, not thrown, so the caller's operation still
    // succeeds.
    if (!QFile::remove(path))
        vlog::warn("[StorageService] could not remove ", path);
}

} // namespace vantorel::devserver
