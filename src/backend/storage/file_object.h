#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::backend {

// An entry of a bucket listing, or a removed object. A folder of a listing
// has no id, no timestamps and no metadata.
struct FileObject {
    QString name;     // the entry's own name in a listing; the full object name of a removed object
    QString id;       // empty for a folder
    QString bucketId; // only in removed objects
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> lastAccessedAt;
    QJsonObject metadata; // eTag, size, mimetype, cacheControl, lastModified, …

    bool isFolder() const { return id.isEmpty(); }
    qint64 size() const;
    QString mimetype() const;
    QString cacheControl() const;

    // Throws vantorel::Error for a value of the wrong kind.
    static FileObject fromJson(const QJsonObject& json);
};

} // namespace vantorel::backend
