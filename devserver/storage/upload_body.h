#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vantorel::devserver {

// The object an upload carries and the values it is stored with.
struct UploadBody {
    QByteArray bytes;
    QString mimetype;
    QString cacheControl;
};

// Reads an upload: raw bytes with the request's Content-Type and Cache-Control
// headers, or a multipart form whose file part carries its own Content-Type
// and whose cacheControl field holds seconds. Throws StorageError (400) for a
// malformed form, a form without a file, and a type or cache setting holding a
// control character (it would be written into later answers' headers).
UploadBody readUploadBody(const QByteArray& contentType, const QByteArray& cacheControl, const QByteArray& body);

// The stored metadata of an upload: eTag, size, mimetype, cacheControl, lastModified, ….
QJsonObject objectMetadata(const UploadBody& body);

} // namespace vantorel::devserver
