#pragma once

#include "backend/http_response.h"
#include "backend/storage/file_object.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace vantorel::backend {

class BackendClient;

struct UploadOptions {
    QString contentType;                           // empty: application/octet-stream
    QString cacheControl = QStringLiteral("3600"); // seconds the object may be cached
    bool upsert = false;                           // overwrite an existing object instead of failing
};

// What the server answered to an upload.
struct UploadResult {
    QString id;       // the object's row id
    QString path;     // the object name within the bucket
    QString fullPath; // "<bucket>/<path>"
};

struct ListOptions {
    int limit = 100;
    int offset = 0;
    QString sortColumn = QStringLiteral("name"); // name | updated_at | created_at | last_accessed_at
    bool ascending = true;
    QString search; // keeps entries whose name starts with it (any case)
};

// The objects of one bucket, as the signed-in user (or the anon key) may
// touch them. Paths are object names within the bucket ("<uid>/photo.png");
// they are normalised ("/a//b/" → "a/b") and percent-encoded segment by segment.
// Every call throws BackendError on failure. Its status is the storage body's
// own statusCode when there is one (404 for a missing object, 409 for a
// duplicate, 403 for a refused row), though the HTTP status was 400; code() is
// the body's code ("NoSuchKey", "ResourceAlreadyExists", "AccessDenied", …).
// A path with a "." or ".." segment, or such a bucket, is refused (400
// InvalidKey / InvalidBucketName) without a request: the URL would resolve it
// into another object.
// A BucketApi is a small value: the tasks it returns do not depend on it.
class BucketApi {
public:
    BucketApi(BackendClient* client, QString bucket);

    const QString& bucket() const { return bucket_; }

    // POST with the bytes as the body (Content-Type, cache-control: max-age=<s>, x-upsert).
    QCoro::Task<UploadResult> upload(const QString& path, const QByteArray& bytes, const UploadOptions& options = {}) const;
    // The same as a multipart/form-data body: a cacheControl field and an unnamed file part.
    QCoro::Task<UploadResult> uploadMultipart(const QString& path, const QByteArray& bytes, const UploadOptions& options = {}) const;
    // PUT: replaces the object's bytes.
    QCoro::Task<UploadResult> update(const QString& path, const QByteArray& bytes, const UploadOptions& options = {}) const;

    // The object's bytes, fetched with the caller's token; a non-zero
    // `idleTimeout` ends a download that stalls that long (status 0, code "timeout").
    QCoro::Task<QByteArray> download(const QString& path, std::chrono::milliseconds idleTimeout = {}) const;

    // <project>/storage/v1/object/public/<bucket>/<path>: no request is made.
    // It opens only for objects of a public bucket.
    QString getPublicUrl(const QString& path) const;

    // Removes objects by full name; names that match nothing are ignored. Returns the removed objects.
    QCoro::Task<QList<FileObject>> remove(const QStringList& paths) const;

    // The direct children of a folder ("" for the top): sub-folders first, then objects.
    QCoro::Task<QList<FileObject>> list(const QString& prefix = {}, const ListOptions& options = {}) const;

private:
    BackendRequest uploadRequest(const QByteArray& method, const QString& path, const QByteArray& bytes,
                                 const UploadOptions& options, bool multipart) const;
    QString objectPath(const QString& kind, const QString& path) const;

    static QCoro::Task<UploadResult> sendUpload(BackendClient* client, BackendRequest request, QString bucket, QString path);
    static QCoro::Task<QByteArray> sendDownload(BackendClient* client, BackendRequest request, QString bucket, QString path);
    static QCoro::Task<QList<FileObject>> sendForObjects(BackendClient* client, BackendRequest request, QString bucket);

    BackendClient* client_;
    QString bucket_;
};

// Uploads the bytes under nameFor(0), or, while a name is taken (409), under
// nameFor(1), nameFor(2), … for at most `attempts` names; gives the name used.
// Any other failure, and the last clash, is thrown.
QCoro::Task<QString> uploadUnderFreeName(BucketApi bucket, std::function<QString(int attempt)> nameFor, QByteArray bytes,
                                         UploadOptions options, int attempts);

} // namespace vantorel::backend
