/*
 * Answers the object routes below /storage/v1, with rows in storage.objects and bytes in
 * ObjectFiles. answer() picks the operation by path and method and turns the exceptions thrown
 * below it into replies. Operations for a caller resolve the caller, check the names and run one
 * statement in a transaction with that caller's context; public downloads and account cleanup run
 * without one. Row and file cannot change in one step, so a new file is written before its row,
 * and an old file is deleted only after the commit.
 */
#include "devserver/storage/storage_service.h"

#include "core/json.h"
#include "core/log.h"
#include "core/time.h"
#include "devserver/dev_server.h"
#include "devserver/functions/functions_service.h"
#include "devserver/storage/object_headers.h"
#include "devserver/storage/object_listing.h"
#include "devserver/storage/object_name.h"
#include "devserver/storage/storage_error.h"
#include "devserver/storage/upload_body.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace vantorel::devserver {

namespace {

const QString kPrefix = QStringLiteral("/storage/v1");

// A refused project key: the gateway answers before storage sees the request.
struct GatewayRefused {
    // Not a StorageError, so answer() has a catch of its own for it and sends this reply
    // unchanged.
    HttpReply reply;
};

// JSON text to be bound as a jsonb parameter. A value that is neither array nor object becomes
// "{}".
QString compact(const QJsonValue& value)
{
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

// Without a configured folder the objects live in a temporary one, which QTemporaryDir deletes
// together with the service. files_ reads temporaryRoot_, so the class must declare temporaryRoot_
// first.
StorageService::StorageService(DevServer& server)
    : server_(server), temporaryRoot_(server.config().storageDir.isEmpty() ? std::make_unique<QTemporaryDir>() : nullptr),
      files_(temporaryRoot_ ? temporaryRoot_->path() : server.config().storageDir)
{
    if (temporaryRoot_ && !temporaryRoot_->isValid())
        throw Error(QStringLiteral("Could not create a storage folder: %1").arg(temporaryRoot_->errorString()), QStringLiteral("storage"));
    // The handler and the cleanup below hold a bare this, so the service must live as long as
    // either can be called.
    server_.http().route("*", kPrefix + QStringLiteral("/*"), [this](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        HttpReply reply = answer(request);
        // Anyone may upload to a public bucket: no answer of storage may run as a page of this origin.
        reply.headers += storageHeaders();
        vlog::debug("[StorageService] ", platform::LoopbackHttpServer::methodName(request), " ", request.url().path(), " -> ", reply.status,
                    reply.status >= 400 ? QByteArray(" ") + reply.body : QByteArray());
        // HEAD runs through the same code as GET, file read included; only this flag tells send()
        // the difference.
        send(responder, reply, platform::LoopbackHttpServer::methodName(request) == "HEAD");
    });
    // A deleted account takes its objects along (deleteUser runs this before the auth row goes).
    if (auto* functions = server_.service<FunctionsService>())
        functions->addAccountCleanup([this](const QString& userId) { removeObjectsOf(userId); });
}

StorageService::~StorageService() = default;

HttpReply StorageService::answer(const QHttpServerRequest& request)
{
    const QByteArray method = platform::LoopbackHttpServer::methodName(request);
    const QString path = decodedPath(request);
    try {
        if (!path.startsWith(kPrefix + QStringLiteral("/object/")))
            throw StorageError::routeNotFound(method, path);
        // 8 is the length of "/object/": "/storage/v1/object/pics/a/b.png" leaves "pics/a/b.png".
        const QString tail = path.mid(kPrefix.size() + 8);
        // Only the first slash divides: "pics/a/b.png" gives "pics" and "a/b.png". Without a slash
        // the name is empty.
        const auto split = [](const QString& bucketAndName) {
            const qsizetype slash = bucketAndName.indexOf(QLatin1Char('/'));
            return slash < 0 ? std::pair(bucketAndName, QString()) : std::pair(bucketAndName.left(slash), bucketAndName.mid(slash + 1));
        };
        const auto after = [&](const char* head) { return tail.mid(qsizetype(qstrlen(head))); };

        // The fixed words are tested before the general bucket/name form, so here "sign" is not
        // read as a bucket.
        if (tail.startsWith(QLatin1String("sign/"))) {
            const auto [bucket, name] = split(after("sign/"));
            if (method == "GET" || method == "HEAD")
                return signedDownload(request, bucket, name);
            if (method == "POST")
                return name.isEmpty() ? signMany(request, bucket) : sign(request, bucket, name);
            // Without this throw, a PUT to sign/... would fall through to the upload branch below.
            throw StorageError::routeNotFound(method, path);
        }
        if (method == "GET" || method == "HEAD") {
            if (tail.startsWith(QLatin1String("public/"))) {
                const auto [bucket, name] = split(after("public/"));
                return publicDownload(bucket, name);
            }
            // "authenticated/pics/a.png" and "pics/a.png" lead to the same download, with the
            // caller's rights checked in both cases.
            const auto [bucket, name] = split(tail.startsWith(QLatin1String("authenticated/")) ? after("authenticated/") : tail);
            return download(request, bucket, name);
        }
        // Has to stand before the upload branch, which also takes POST and would store an object
        // in a bucket named "list".
        if (method == "POST" && tail.startsWith(QLatin1String("list/")))
            return list(request, after("list/"));
        if (method == "POST" || method == "PUT") {
            const auto [bucket, name] = split(tail);
            // PUT replaces: it always overwrites, as x-upsert: true does for POST.
            const bool upsert = method == "PUT" || header(request, "x-upsert").trimmed().toLower() == "true";
            return upload(request, bucket, name, upsert);
        }
        // The path names only the bucket and the objects come in the body, so a DELETE with a
        // further segment ends as an unknown route.
        if (method == "DELETE" && !tail.contains(QLatin1Char('/')))
            return remove(request, tail);
        throw StorageError::routeNotFound(method, path);
    } catch (const GatewayRefused& refused) {
        return refused.reply;
    } catch (const StorageError& e) {
        return e.reply();
    } catch (const PgError& e) {
        // Operations let PgError pass, so that failed statements get their meaning in this one
        // place.
        return StorageError::fromPg(e).reply();
    } catch (const std::exception& e) {
        vlog::error("[StorageService] ", method, " ", path, " failed: ", e.what());
        return StorageError::internal(QString::fromUtf8(e.what())).reply();
    }
}

Caller StorageService::callerOf(const QHttpServerRequest& request) const
{
    try {
        return server_.resolveCaller(request);
    } catch (const CallerError& e) {
        // A gateway refusal takes precedence; the storage body shape is used only when there is
        // none.
        if (auto gateway = gatewayRefusal(e))
            throw GatewayRefused{*gateway};
        switch (e.reason()) {
        case CallerError::Reason::ExpiredToken:
            throw StorageError::invalidJwt(QStringLiteral("jwt expired"));
        case CallerError::Reason::RoleNotAllowed:
            // Built by hand because accessDenied() would send HTTP 400; a refused role gets a real
            // 403.
            throw StorageError(403, QStringLiteral("403"), QStringLiteral("Unauthorized"), QStringLiteral("AccessDenied"), e.message());
        default:
            throw StorageError::invalidJwt(e.message());
        }
    }
}

// The bucket is checked first, so when both are bad the client hears about the bucket. An empty
// name is refused too: an upload to "pics" alone ends as InvalidKey.
void StorageService::requireSafe(const QString& bucket, const QString& name)
{
    if (!isSafeBucketId(bucket))
        throw StorageError::invalidBucketName(bucket);
    if (!isSafeObjectName(name))
        throw StorageError::invalidKey(name);
}

QJsonObject StorageService::jsonBody(const QHttpServerRequest& request)
{
    try {
        // An empty body counts as {}, so a list request without one gets the defaults.
        return request.body().trimmed().isEmpty() ? QJsonObject() : json::parseObject(request.body());
    } catch (const Error& e) {
        throw StorageError::invalidRequest(e.message());
    }
}

HttpReply StorageService::upload(const QHttpServerRequest& request, const QString& bucket, const QString& name, bool upsert)
{
    // Resolved before any other check, so a bad token is reported ahead of a bad name or a missing
    // bucket.
    const Caller caller = callerOf(request);
    requireSafe(bucket, name);
    // Looked up without the caller's context; the caller's rights come into play at the INSERT.
    const PgResult found = server_.database().exec(QStringLiteral("SELECT file_size_limit FROM storage.buckets WHERE id = $1"), {bucket});
    if (found.rows() == 0)
        throw StorageError::bucketNotFound();
    const UploadBody body = readUploadBody(header(request, "content-type"), header(request, "cache-control"), request.body());
    // The server's limit bounds every bucket; a bucket may set a lower one.
    qint64 sizeLimit = server_.config().maxUploadBytes;
    // NULL means the bucket sets no limit of its own. With a server limit of 50, a bucket limit of
    // 10 gives 10 and one of 100 still gives 50. A body of exactly the limit passes.
    if (!found.isNull(0, 0))
        sizeLimit = std::min(sizeLimit, found.text(0, 0).toLongLong());
    if (body.bytes.size() > sizeLimit)
        throw StorageError::entityTooLarge();

    // The new bytes go to a file of their own first; the row then points at them.
    const QString version = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Written before the transaction starts: if this throws, the database is untouched, and a
    // committed row never points at a file not yet written.
    files_.write(bucket, version, body.bytes);
    QString id;
    QString previousVersion;
    try {
        // Without the clause an existing name raises a unique violation, which fromPg turns into
        // the Duplicate refusal.
        const QString conflict = upsert ? QStringLiteral(
                                              " ON CONFLICT (bucket_id, name) DO UPDATE SET owner = excluded.owner, owner_id = excluded.owner_id,"
                                              " version = excluded.version, metadata = excluded.metadata, updated_at = now(),"
                                              " last_accessed_at = now()")
                                        : QString();
        // "previous" sees the row as it was before the statement: its file goes once the change is committed.
        const QString sql = QStringLiteral("WITH previous AS (SELECT version FROM storage.objects WHERE bucket_id = $1 AND name = $2) "
                                           "INSERT INTO storage.objects (bucket_id, name, owner, owner_id, version, metadata) "
                                           "VALUES ($1, $2, $3::uuid, $4, $5, $6::jsonb)") +
                            conflict + QStringLiteral(" RETURNING id, (SELECT version FROM previous)");
        const QString userId = caller.userId();
        // A caller without a user id stores NULL as owner; an empty string would fail the cast to
        // uuid.
        const std::optional<QString> owner = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
        auto transaction = server_.database().begin(caller.context(request), Access::ReadWrite);
        const PgResult r = transaction->execAndCommit(sql, {bucket, name, owner, owner, version, compact(objectMetadata(body))});
        id = r.text(0, 0);
        // NULL when no object of this name existed before.
        previousVersion = r.isNull(0, 1) ? QString() : r.text(0, 1);
    } catch (...) {
        // The row was not stored, so nothing would ever refer to the new file. The exception goes
        // on to answer(), and a replaced object keeps its old row and file.
        files_.remove(bucket, version);
        throw;
    }
    // Reached only after the commit, when the row already points at the new version.
    if (!previousVersion.isEmpty() && previousVersion != version)
        files_.remove(bucket, previousVersion);
    return HttpReply::json(200, QJsonObject{{QStringLiteral("Id"), id}, {QStringLiteral("Key"), bucket + QLatin1Char('/') + name}});
}

HttpReply StorageService::download(const QHttpServerRequest& request, const QString& bucket, const QString& name)
{
    const Caller caller = callerOf(request);
    requireSafe(bucket, name);
    PgResult r;
    {
        // The block ends the transaction before the file is read, so disk access does not hold it
        // open.
        auto transaction = server_.database().begin(caller.context(request), Access::ReadOnly);
        r = transaction->execAndCommit(
            QStringLiteral("SELECT version, metadata, updated_at FROM storage.objects WHERE bucket_id = $1 AND name = $2"), {bucket, name});
    }
    if (r.rows() == 0) // missing, or hidden from this caller by the policies
        throw StorageError::objectNotFound();
    return objectReply(bucket, r.text(0, 0), r.json(0, 1).toObject(), r.text(0, 2));
}

HttpReply StorageService::publicDownload(const QString& bucket, const QString& name)
{
    // No key needed: public addresses are opened by anyone who has them.
    requireSafe(bucket, name);
    // The LEFT JOIN tells two cases apart: no row means the bucket is missing or not public, a row
    // with a NULL version means the bucket is there but the object is not.
    const PgResult r = server_.database().exec(
        QStringLiteral("SELECT o.version, o.metadata, o.updated_at FROM storage.buckets b "
                       "LEFT JOIN storage.objects o ON o.bucket_id = b.id AND o.name = $2 WHERE b.id = $1 AND b.public"),
        {bucket, name});
    // A private bucket gets the same answer as one that does not exist.
    if (r.rows() == 0)
        throw StorageError::bucketNotFound();
    if (r.isNull(0, 0))
        throw StorageError::objectNotFound();
    return objectReply(bucket, r.text(0, 0), r.json(0, 1).toObject(), r.text(0, 2));
}

HttpReply StorageService::objectReply(const QString& bucket, const QString& version, const QJsonObject& metadata,
                                      const QString& updatedAt) const
{
    // The row was read earlier, so an overwrite or deletion in between may have taken this file
    // away. The client then gets the same answer as for a missing object.
    const auto bytes = files_.read(bucket, version);
    if (!bytes) {
        vlog::warn("[StorageService] the file of an object in ", bucket, " is missing");
        throw StorageError::objectNotFound();
    }
    HttpReply reply;
    reply.body = *bytes;
    reply.headers = objectHeaders(metadata, updatedAt);
    return reply;
}

HttpReply StorageService::remove(const QHttpServerRequest& request, const QString& bucket)
{
    const Caller caller = callerOf(request);
    if (!isSafeBucketId(bucket))
        throw StorageError::invalidBucketName(bucket);
    QJsonArray prefixes;
    try {
        // Parsed here and not with jsonBody(), because an empty body must be refused: "prefixes"
        // has no default.
        prefixes = json::requireArray(json::parseObject(request.body()), QStringLiteral("prefixes"));
    } catch (const Error&) {
        throw StorageError::invalidRequest(QStringLiteral("body must have an array of strings \"prefixes\""));
    }
    // jsonb_array_elements_text would turn the number 5 into the text "5" and delete an object of
    // that name, so non-strings are refused first.
    for (const QJsonValue& prefix : prefixes)
        if (!prefix.isString())
            throw StorageError::invalidRequest(QStringLiteral("body/prefixes must hold strings"));

    // Names are only compared with stored names here, so a folder path or any
    // other text that names no object simply removes nothing.
    PgResult r;
    {
        auto transaction = server_.database().begin(caller.context(request), Access::ReadWrite);
        // All names travel as one jsonb parameter, so the statement is the same for any number of
        // them. RETURNING lists just the rows really deleted; names that are unknown or barred by
        // the policies are missing from the answer without an error.
        r = transaction->execAndCommit(QStringLiteral("DELETE FROM storage.objects WHERE bucket_id = $1 "
                                                      "AND name IN (SELECT jsonb_array_elements_text($2::jsonb)) "
                                                      "RETURNING to_jsonb(objects) - 'path_tokens', version"),
                                       {bucket, compact(prefixes)});
    }
    QJsonArray removed;
    for (int row = 0; row < r.rows(); ++row) {
        removed.append(r.json(row, 0));
        // The rows are gone for good by now; had the statement or its commit failed, the exception
        // would have left the files in place.
        files_.remove(bucket, r.text(row, 1));
    }
    return HttpReply::json(200, removed);
}

HttpReply StorageService::list(const QHttpServerRequest& request, const QString& bucket)
{
    const Caller caller = callerOf(request);
    if (!isSafeBucketId(bucket))
        throw StorageError::invalidBucketName(bucket);
    // Bad input is refused here, before a transaction is opened.
    const ObjectListing listing = ObjectListing::fromJson(jsonBody(request));
    PgResult r;
    {
        auto transaction = server_.database().begin(caller.context(request), Access::ReadOnly);
        // The bucket itself is not looked up, so an unknown one gives an empty list and not a
        // bucketNotFound refusal.
        r = transaction->execAndCommit(listing.sql(), listing.params(bucket));
    }
    QJsonArray entries;
    for (int row = 0; row < r.rows(); ++row)
        entries.append(r.json(row, 0));
    return HttpReply::json(200, entries);
}

void StorageService::removeObjectsOf(const QString& userId)
{
    // Runs over all buckets and without a caller's context. Besides owned objects it takes those
    // whose first folder is the user id, whoever uploaded them: for user "u1" also
    // "u1/avatar.png". The owner is compared as text, so an id that is not a uuid matches nothing
    // instead of failing a cast.
    const PgResult r = server_.database().exec(
        QStringLiteral("DELETE FROM storage.objects WHERE owner::text = $1 OR owner_id = $1 OR (storage.foldername(name))[1] = $1 "
                       "RETURNING bucket_id, version"),
        {userId});
    // The rows no longer exist at this point; bucket and version from RETURNING are what still
    // leads to the files.
    for (int row = 0; row < r.rows(); ++row)
        files_.remove(r.text(row, 0), r.text(row, 1));
}

} // namespace vantorel::devserver
