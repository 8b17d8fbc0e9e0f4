#pragma once

#include "devserver/caller.h"
#include "devserver/dev_service.h"
#include "devserver/http_message.h"
#include "devserver/storage/object_files.h"

#include <QHttpServerRequest>
#include <QTemporaryDir>
#include <memory>

namespace vantorel::devserver {

class DevServer;

// /storage/v1: objects in buckets. Rows live in storage.objects and every
// read or write of them runs as the caller, so the project's row policies
// decide who may upload, download, list and remove; bucket lookups run as the
// server (buckets hold no policies). Bytes live on disk (ObjectFiles) under
// config().storageDir, or a temporary folder of this run when none is set.
class StorageService : public DevService {
public:
    explicit StorageService(DevServer& server);
    ~StorageService() override;

    const ObjectFiles& files() const { return files_; }

    // Removes every object the user owns or that lies under the user's folder (first segment = id).
    void removeObjectsOf(const QString& userId);

private:
    HttpReply answer(const QHttpServerRequest& request);
    HttpReply upload(const QHttpServerRequest& request, const QString& bucket, const QString& name, bool upsert);
    HttpReply download(const QHttpServerRequest& request, const QString& bucket, const QString& name);
    HttpReply publicDownload(const QString& bucket, const QString& name);
    HttpReply remove(const QHttpServerRequest& request, const QString& bucket);
    HttpReply list(const QHttpServerRequest& request, const QString& bucket);

    // Signed addresses (storage_signed_urls.cpp): "/object/sign/<bucket>/<name>?token=…"
    // opens one object without a key until the token's expiry.
    HttpReply sign(const QHttpServerRequest& request, const QString& bucket, const QString& name);
    HttpReply signMany(const QHttpServerRequest& request, const QString& bucket);
    HttpReply signedDownload(const QHttpServerRequest& request, const QString& bucket, const QString& name);
    QString signedUrl(const QString& bucket, const QString& name, qint64 expiresIn) const;

    Caller callerOf(const QHttpServerRequest& request) const;
    // Throws InvalidBucketName or InvalidKey for names no stored object may have.
    static void requireSafe(const QString& bucket, const QString& name);
    // The JSON object body ({} when empty); anything else throws InvalidRequest.
    static QJsonObject jsonBody(const QHttpServerRequest& request);
    HttpReply objectReply(const QString& bucket, const QString& version, const QJsonObject& metadata, const QString& updatedAt) const;

    DevServer& server_;
    std::unique_ptr<QTemporaryDir> temporaryRoot_;
    ObjectFiles files_;
};

} // namespace vantorel::devserver
