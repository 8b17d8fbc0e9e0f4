/*
 * Turns an upload request into bytes plus the type and cache setting to store, then builds the
 * metadata object from them. Raw bodies take both settings from the request's headers, forms from
 * their parts, and blank settings fall back to the same defaults either way. Text bound for later
 * headers passes one check on both paths.
 */
#include "devserver/storage/upload_body.h"

#include "core/time.h"
#include "devserver/storage/multipart_form.h"
#include "devserver/storage/object_headers.h"
#include "devserver/storage/storage_error.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace vantorel::devserver {

namespace {

// A value bound for a header of later answers.
QString headerValue(const QByteArray& raw, const char* what)
{
    // Checked before trimming, so a control character at either end is refused rather than
    // silently cut off. Blank input comes back empty, which lets callers apply their default.
    const QString value = QString::fromUtf8(raw);
    if (!isHeaderSafe(value))
        throw StorageError::invalidRequest(QStringLiteral("%1 must not hold control characters").arg(QLatin1String(what)));
    return value.trimmed();
}

} // namespace

UploadBody readUploadBody(const QByteArray& contentType, const QByteArray& cacheControl, const QByteArray& body)
{
    UploadBody upload;
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) {
        upload.bytes = body;
        const QString type = headerValue(contentType, "content-type");
        upload.mimetype = type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
        const QString cache = headerValue(cacheControl, "cache-control");
        upload.cacheControl = cache.isEmpty() ? QStringLiteral("no-cache") : cache;
        return upload;
    }
    // Takes the header as received, since boundaries are case-sensitive; the lowercased copy above
    // served only the test.
    const auto parts = parseMultipartForm(multipartBoundary(contentType), body);
    if (!parts)
        throw StorageError::invalidRequest(QStringLiteral("Malformed multipart body"));
    // Points into parts, which must stay alive until the bytes are copied out below.
    const FormPart* file = nullptr;
    QString cacheSeconds;
    for (const FormPart& part : *parts) {
        // The first part with a file name or without a field name is the file; later ones are
        // ignored unless named cacheControl, where the last wins.
        if (!file && (part.fileName || part.name.isEmpty()))
            file = &part;
        else if (part.name == QLatin1String("cacheControl"))
            cacheSeconds = headerValue(part.body, "cacheControl");
    }
    if (!file)
        throw StorageError::invalidRequest(QStringLiteral("The multipart body holds no file"));
    upload.bytes = file->body;
    const QString type = headerValue(file->contentType, "content-type");
    upload.mimetype = type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
    // A field of "3600" is stored as "max-age=3600".
    upload.cacheControl = cacheSeconds.isEmpty() ? QStringLiteral("no-cache") : QStringLiteral("max-age=") + cacheSeconds;
    return upload;
}

QJsonObject objectMetadata(const UploadBody& body)
{
    // The quotes belong to the value, as HTTP entity tags are quoted strings; equal bytes give
    // equal tags.
    const QString etag = QStringLiteral("\"%1\"").arg(QString::fromLatin1(QCryptographicHash::hash(body.bytes, QCryptographicHash::Md5).toHex()));
    return QJsonObject{{QStringLiteral("eTag"), etag},
                       {QStringLiteral("size"), body.bytes.size()},
                       {QStringLiteral("mimetype"), body.mimetype},
                       {QStringLiteral("cacheControl"), body.cacheControl},
                       {QStringLiteral("lastModified"), timeutil::toIso(QDateTime::currentDateTimeUtc())},
                       {QStringLiteral("contentLength"), body.bytes.size()},
                       {QStringLiteral("httpStatusCode"), 200}};
}

} // namespace vantorel::devserver
