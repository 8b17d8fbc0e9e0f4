#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vantorel::devserver {

// The bytes of stored objects on disk. Each write of an object is a version
// with a fresh uuid, kept at <root>/<bucket, percent-encoded>/<version>: no part
// of a file's path comes from an object name, so no request can reach outside
// the root, and a replaced object's new bytes never overwrite the old ones
// before the database has taken the change.
class ObjectFiles {
public:
    explicit ObjectFiles(QString root);

    const QString& root() const { return root_; }

    // Throws vantorel::Error when the file cannot be written.
    void write(const QString& bucket, const QString& version, const QByteArray& bytes) const;
    // nullopt when the file is missing (or the version is not one of ours).
    std::optional<QByteArray> read(const QString& bucket, const QString& version) const;
    // Missing files are not an error.
    void remove(const QString& bucket, const QString& version) const;

    // The file of a version; empty unless version is a uuid.
    QString pathOf(const QString& bucket, const QString& version) const;

private:
    QString root_;
};

} // namespace vantorel::devserver
