#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace vantorel::platform {

// One file the user chose: its name and size, and its bytes when they were
// read into memory, else its path on disk. Made-up files (a transcript, a
// note's text) have bytes only.
struct PickedFile {
    QString name;
    qint64 size = 0;
    std::optional<QString> path;
    std::optional<QByteArray> bytes;

    // Name and size from the file system; the bytes stay on disk.
    static PickedFile fromPath(const QString& path);
    static PickedFile fromBytes(QString name, QByteArray bytes);

    // The part of the name after its last ".", the whole name when it has none; case kept.
    QString extension() const;
    // The bytes, or the file read from its path; none when it has neither or the file cannot be read.
    std::optional<QByteArray> content() const;
};

} // namespace vantorel::platform
