/*
 * Turns operations on the objects of one bucket into storage requests and reads the answers. The
 * public methods that return a task build the request at once and pass it, with a copy of the
 * bucket name, to one of three static coroutines. These refuse dot segments before sending, turn a
 * failed answer into an error through storageError() and decode the body. getPublicUrl() only
 * composes text. uploadUnderFreeName() builds on upload() and depends on the status that
 * storageError() puts into the error.
 */
#include "backend/storage/bucket_api.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"
#include "backend/storage/storage_path.h"
#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUuid>

namespace vantorel::backend {

namespace {

const QString kObject = QStringLiteral("/storage/v1/object/");

// Storage answers client errors with HTTP 400 and the real status as the body's
// statusCode ("404", "409", …): that one is the status a caller acts on.
BackendError storageError(const HttpResponse& response)
{
    const BackendError parsed = BackendError::fromResponse(response);
    const QJsonValue statusCode = parsed.body().toObject().value(QStringLiteral("statusCode"));
    bool numeric = false;
    // The status may come as text or as a number; the comma expression marks the number case as
    // valid. HTTP 400 with statusCode "404" gives 404, while a word, zero or a missing field
    // leaves the parsed error with its HTTP status.
    const int logical = statusCode.isString() ? statusCode.toString().toInt(&numeric)
                        : statusCode.isDouble() ? (numeric = true, statusCode.toInt())
                                                : 0;
    if (!numeric || logical <= 0)
        return parsed;
    return BackendError(logical, parsed.code(), parsed.message(), parsed.details(), parsed.hint(), parsed.body());
}

UploadResult uploadResult(const HttpResponse& response, const QString& bucket, const QString& path)
{
    // Upload answers spell Id and Key with capitals, unlike the lower-case names FileObject reads.
    // The path is the normalised one the request used, not something read back from the server.
    const QJsonObject body = json::parseObject(response.body);
    UploadResult result;
    result.id = json::optString(body, QStringLiteral("Id")).value_or(QString());
    result.path = path;
    result.fullPath = json::optString(body, QStringLiteral("Key")).value_or(bucket + QLatin1Char('/') + path);
    return result;
}

QList<FileObject> fileObjects(const HttpResponse& response)
{
    const QJsonValue body = json::parse(response.body);
    // An empty array is a valid answer and gives an empty list; anything else, such as a lone
    // object, is refused before entries are read.
    if (!body.isArray())
        throw Error(QStringLiteral("The storage answer is not a list"), QStringLiteral("storage"));
    QList<FileObject> objects;
    for (const QJsonValue& entry : body.toArray())
        objects.append(FileObject::fromJson(entry.toObject()));
    return objects;
}

// A file name inside a quoted header parameter: quotes and line breaks escaped as form encoders do.
QByteArray quotedFileName(const QString& name)
{
    QByteArray utf8 = name.toUtf8();
    // A bare quote would end the parameter and a line break would start a new header line. The
    // name a"b.png travels as a%22b.png.
    utf8.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return utf8;
}

QByteArray jsonBytes(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The refusal the server gives for the same names, made here because such a path cannot travel as written.
void refuseDotSegments(const QString& bucket, const QString& path)
{
    // Only the whole bucket name counts, so "a.b" passes. Encoding would not help such names,
    // since a dot is an unreserved URL character and %2E means the same as a dot.
    if (bucket == QLatin1String(".") || bucket == QLatin1String(".."))
        throw BackendError(400, QStringLiteral("InvalidBucketName"), QStringLiteral("Bucket name invalid: %1").arg(bucket));
    if (storage::hasDotSegment(path))
        throw BackendError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(path));
}

} // namespace

BucketApi::BucketApi(BackendClient* client, QString bucket) : client_(client), bucket_(std::move(bucket)) {}

QString BucketApi::objectPath(const QString& kind, const QString& path) const
{
    // kind is empty or ends with a slash. Bucket "photos", kind "public/" and path "/a//b/" give
    // /storage/v1/object/public/photos/a/b.
    return kObject + kind + storage::encodedPath(bucket_) + QLatin1Char('/') + storage::encodedPath(storage::normalizedPath(path));
}

BackendRequest BucketApi::uploadRequest(const QByteArray& method, const QString& path, const QByteArray& bytes,
                                        const UploadOptions& options, bool multipart) const
{
    BackendRequest request;
    request.method = method;
    request.path = objectPath(QString(), path);
    request.headers.emplaceBack("x-upsert", options.upsert ? "true" : "false");
    const QByteArray contentType = options.contentType.isEmpty() ? QByteArray("application/octet-stream") : options.contentType.toUtf8();
    if (!multipart) {
        request.headers.emplaceBack("Content-Type", contentType);
        request.headers.emplaceBack("cache-control", "max-age=" + options.cacheControl.toUtf8());
        request.body = bytes;
        return request;
    }
    // The bytes are not searched for the boundary; its 128 random bits make a match practically
    // impossible. With 12 leading characters and 32 hex digits it has 44, within the 70 that MIME
    // allows.
    const QByteArray boundary = "----vantorel" + QUuid::createUuid().toByteArray(QUuid::Id128);
    const QString fileName = storage::normalizedPath(path).section(QLatin1Char('/'), -1);
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"cacheControl\"\r\n\r\n";
    // The form field takes the bare seconds, such as 3600, where the raw variant sends
    // max-age=3600 as a header.
    body += options.cacheControl.toUtf8() + "\r\n";
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"\"; filename=\"" + quotedFileName(fileName) + "\"\r\n";
    body += "Content-Type: " + contentType + "\r\n\r\n";
    body += bytes;
    // The line break before the closing boundary belongs to the delimiter, so it does not become
    // part of the file. The two extra dashes at the end mark the last part.
    body += "\r\n--" + boundary + "--\r\n";
    request.headers.emplaceBack("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.body = std::move(body);
    return request;
}

QCoro::Task<UploadResult> BucketApi::upload(const QString& path, const QByteArray& bytes, const UploadOptions& options) const
{
    // The reference arguments are used up while the request is built, before this returns, so the
    // caller's path and options need not live until the task ends.
    return sendUpload(client_, uploadRequest("POST", path, bytes, options, false), bucket_, storage::normalizedPath(path));
}

QCoro::Task<UploadResult> BucketApi::uploadMultipart(const QString& path, const QByteArray& bytes, const UploadOptions& options) const
{
    return sendUpload(client_, uploadRequest("POST", path, bytes, options, true), bucket_, storage::normalizedPath(path));
}

QCoro::Task<UploadResult> BucketApi::update(const QString& path, const QByteArray& bytes, const UploadOptions& options) const
{
    return sendUpload(client_, uploadRequest("PUT", path, bytes, options, false), bucket_, storage::normalizedPath(path));
}

QCoro::Task<QByteArray> BucketApi::download(const QString& path, std::chrono::milliseconds idleTimeout) const
{
    BackendRequest request;
    request.path = objectPath(QStringLiteral("authenticated/"), path);
    request.idleTimeout = idleTimeout;
    return sendDownload(client_, std::move(request), bucket_, storage::normalizedPath(path));
}

QString BucketApi::getPublicUrl(const QString& path) const
{
    // Joined as text because objectPath() is already encoded. It begins with a slash, so the
    // project URL has to end without one.
    return client_->projectUrl().toString(QUrl::FullyEncoded) + objectPath(QStringLiteral("public/"), path);
}

QCoro::Task<QList<FileObject>> BucketApi::remove(const QStringList& paths) const
{
    BackendRequest request;
    request.method = "DELETE";
    request.path = kObject + storage::encodedPath(bucket_);
    request.headers.emplaceBack("Content-Type", "application/json");
    // The names travel in the JSON body, not in the URL, so they are neither normalised nor
    // encoded: they must be given exactly as stored, and "/a/b" is not shortened to "a/b".
    request.body = jsonBytes(QJsonObject{{QStringLiteral("prefixes"), QJsonArray::fromStringList(paths)}});
    return sendForObjects(client_, std::move(request), bucket_);
}

QCoro::Task<QList<FileObject>> BucketApi::list(const QString& prefix, const ListOptions& options) const
{
    // The prefix is sent as given too. Paging moves the offset by the limit: with a limit of 100,
    // offset 100 asks for the second hundred.
    QJsonObject body{{QStringLiteral("prefix"), prefix},
                     {QStringLiteral("limit"), options.limit},
                     {QStringLiteral("offset"), options.offset},
                     {QStringLiteral("sortBy"), QJsonObject{{QStringLiteral("column"), options.sortColumn},
                                                            {QStringLiteral("order"), options.ascending ? QStringLiteral("asc") : QStringLiteral("desc")}}}};
    if (!options.search.isEmpty())
        body.insert(QStringLiteral("search"), options.search);
    BackendRequest request;
    request.method = "POST";
    request.path = kObject + QStringLiteral("list/") + storage::encodedPath(bucket_);
    request.headers.emplaceBack("Content-Type", "application/json");
    request.body = jsonBytes(body);
    return sendForObjects(client_, std::move(request), bucket_);
}

QCoro::Task<UploadResult> BucketApi::sendUpload(BackendClient* client, BackendRequest request, QString bucket, QString path)
{
    // Checked inside the coroutine, so a refusal reaches the caller through the awaited task, just
    // as a server error does, and not as a throw from upload() itself.
    refuseDotSegments(bucket, path);
    const HttpResponse response = co_await client->send(std::move(request));
    if (!response.ok())
        throw storageError(response);
    UploadResult result = uploadResult(response, bucket, path);
    co_return result;
}

QCoro::Task<QByteArray> BucketApi::sendDownload(BackendClient* client, BackendRequest request, QString bucket, QString path)
{
    refuseDotSegments(bucket, path);
    const HttpResponse response = co_await client->send(std::move(request));
    if (!response.ok())
        throw storageError(response);
    QByteArray bytes = response.body;
    co_return bytes;
}

QCoro::Task<QList<FileObject>> BucketApi::sendForObjects(BackendClient* client, BackendRequest request, QString bucket)
{
    // The bucket is the only caller-given name in these URLs, so there is no path to check.
    refuseDotSegments(bucket, QString());
    const HttpResponse response = co_await client->send(std::move(request));
    if (!response.ok())
        throw storageError(response);
    QList<FileObject> objects = fileObjects(response);
    co_return objects;
}

QCoro::Task<QString> uploadUnderFreeName(BucketApi bucket, std::function<QString(int attempt)> nameFor, QByteArray bytes,
                                         UploadOptions options, int attempts)
{
    // The loop has no end condition: each round either goes on to the next name, returns the name
    // or throws.
    for (int attempt = 0;; ++attempt) {
        const QString name = nameFor(attempt);
        std::exception_ptr failure;
        bool taken = false;
        try {
            co_await bucket.upload(name, bytes, options);
        } catch (const BackendError& e) {
            // The 409 is the storage body's status, since the HTTP status may be 400. With
            // attempts = 3, clashes at 0 and 1 go on, and at 2 the test 2 + 1 < 3 fails, so that
            // clash is thrown. Even attempts = 0 makes one upload. With options.upsert set, an
            // existing object is overwritten and not reported as a clash.
            taken = e.status() == 409 && attempt + 1 < attempts;
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (taken)
            continue;
        if (failure)
            std::rethrow_exception(failure);
        co_return name;
    }
}

} // namespace vantorel::backend
