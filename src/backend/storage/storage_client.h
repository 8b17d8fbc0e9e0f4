/*
 * Hands out a BucketApi for a bucket name. The BackendClient is held by reference, so it must
 * outlive this object.
 */
#pragma once

#include "backend/storage/bucket_api.h"

#include <QString>

namespace vantorel::backend {

class BackendClient;

// /storage/v1 of the backend: client.storage().from("avatars").upload(…).
class StorageClient {
public:
    explicit StorageClient(BackendClient& client);

    BucketApi from(const QString& bucket) const;

private:
    BackendClient& client_;
};

} // namespace vantorel::backend
