#pragma once

#include "core/error.h"
#include "devserver/http_message.h"

#include <QString>

namespace vantorel::devserver {

class PgError;

// A refusal of the storage service in its own body shape:
// {"statusCode":"404","error":"not_found","message":"Object not found","code":"NoSuchKey"}.
// Client errors travel with HTTP 400 and the logical status as the string
// statusCode; only a few (a refused role) carry a real status.
class StorageError : public Error {
public:
    StorageError(int httpStatus, QString statusCode, QString error, QString code, QString message);

    int httpStatus() const noexcept { return httpStatus_; }
    const QString& statusCode() const noexcept { return statusCode_; }
    HttpReply reply() const;

    static StorageError objectNotFound();
    static StorageError bucketNotFound();
    static StorageError duplicate();
    static StorageError accessDenied(const QString& message);
    static StorageError invalidJwt(const QString& message);
    static StorageError invalidKey(const QString& name);
    static StorageError invalidBucketName(const QString& bucket);
    static StorageError invalidRequest(const QString& message);
    static StorageError routeNotFound(const QByteArray& method, const QString& path);
    static StorageError internal(const QString& message);
    static StorageError entityTooLarge(); // 413: over the bucket's or the server's size limit

    // What a failed statement means to a storage client: a unique clash is a
    // duplicate, a refused row is AccessDenied, a lost database 503, anything else an internal error.
    static StorageError fromPg(const PgError& error);

private:
    int httpStatus_;
    QString statusCode_;
    QString error_;
};

} // namespace vantorel::devserver
