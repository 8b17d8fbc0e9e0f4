/*
 * Defines the refusals of the storage service, each with its HTTP status and the four texts of its
 * JSON body. The factories fix these values in one place; code that finds a problem throws the
 * result, and reply() turns it into the answer. Failed statements come in through fromPg, which
 * chooses among the same refusals by SQLSTATE.
 */
#include "devserver/storage/storage_error.h"

#include "core/log.h"
#include "devserver/pg_connection.h"

#include <QJsonObject>

namespace vantorel::devserver {

// Message and code are kept by the Error base, so a handler that knows only Error can still read
// them.
StorageError::StorageError(int httpStatus, QString statusCode, QString error, QString code, QString message)
    : Error(std::move(message), std::move(code)), httpStatus_(httpStatus), statusCode_(std::move(statusCode)), error_(std::move(error))
{
}

HttpReply StorageError::reply() const
{
    return HttpReply::json(httpStatus_, QJsonObject{{QStringLiteral("statusCode"), statusCode_},
                                                    {QStringLiteral("error"), error_},
                                                    {QStringLiteral("message"), message()},
                                                    {QStringLiteral("code"), code()}});
}

// Downloads give this for a missing row, a row hidden by the policies and a missing file alike, so
// the client cannot tell these apart.
StorageError StorageError::objectNotFound()
{
    return {400, QStringLiteral("404"), QStringLiteral("not_found"), QStringLiteral("NoSuchKey"), QStringLiteral("Object not found")};
}

StorageError StorageError::bucketNotFound()
{
    return {400, QStringLiteral("404"), QStringLiteral("Bucket not found"), QStringLiteral("NoSuchBucket"), QStringLiteral("Bucket not found")};
}

StorageError StorageError::duplicate()
{
    return {400, QStringLiteral("409"), QStringLiteral("Duplicate"), QStringLiteral("ResourceAlreadyExists"),
            QStringLiteral("The resource already exists")};
}

StorageError StorageError::accessDenied(const QString& message)
{
    return {400, QStringLiteral("403"), QStringLiteral("Unauthorized"), QStringLiteral("AccessDenied"), message};
}

StorageError StorageError::invalidJwt(const QString& message)
{
    return {400, QStringLiteral("400"), QStringLiteral("InvalidJWT"), QStringLiteral("InvalidJWT"), message};
}

StorageError StorageError::invalidKey(const QString& name)
{
    return {400, QStringLiteral("400"), QStringLiteral("InvalidKey"), QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: %1").arg(name)};
}

StorageError StorageError::invalidBucketName(const QString& bucket)
{
    return {400, QStringLiteral("400"), QStringLiteral("InvalidBucketName"), QStringLiteral("InvalidBucketName"),
            QStringLiteral("Bucket name invalid: %1").arg(bucket)};
}

// Here the HTTP status is the real 413, the same as in the body.
StorageError StorageError::entityTooLarge()
{
    return {413, QStringLiteral("413"), QStringLiteral("Payload too large"), QStringLiteral("EntityTooLarge"),
            QStringLiteral("The object exceeded the maximum allowed size")};
}

StorageError StorageError::invalidRequest(const QString& message)
{
    return {400, QStringLiteral("400"), QStringLiteral("invalid_request"), QStringLiteral("InvalidRequest"), message};
}

// An unknown route is a real HTTP 404, unlike a missing object, which travels as 400. The message
// reads like "Route PATCH:/storage/v1/object/a not found".
StorageError StorageError::routeNotFound(const QByteArray& method, const QString& path)
{
    return {404, QStringLiteral("404"), QStringLiteral("not_found"), QStringLiteral("NotFound"),
            QStringLiteral("Route %1:%2 not found").arg(QString::fromLatin1(method), path)};
}

StorageError StorageError::internal(const QString& message)
{
    return {500, QStringLiteral("500"), QStringLiteral("internal"), QStringLiteral("InternalError"), message};
}

StorageError StorageError::fromPg(const PgError& error)
{
    // 23505 is PostgreSQL's unique_violation: an insert met an existing row with the same key.
    if (error.sqlState() == QLatin1String("23505"))
        return duplicate();
    // 42501 is insufficient_privilege. The client gets this fixed text whatever the server's
    // message was.
    if (error.sqlState() == QLatin1String("42501"))
        return accessDenied(QStringLiteral("new row violates row-level security policy"));
    // An outage is logged as a warning and answered with a fixed text that invites a retry; the
    // database's own message stays in the log.
    if (error.databaseUnavailable()) {
        vlog::warn("[StorageService] database unavailable: ", error.message());
        return {503, QStringLiteral("503"), QStringLiteral("DatabaseUnavailable"), QStringLiteral("DatabaseError"),
                QStringLiteral("The database is unavailable, please try again later")};
    }
    // The SQLSTATE is logged because the reply carries only the message.
    vlog::error("[StorageService] statement failed: ", error.sqlState(), " ", error.message());
    return internal(error.message());
}

} // namespace vantorel::devserver
