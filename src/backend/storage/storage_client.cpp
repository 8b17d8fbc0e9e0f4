/*
 * Each from() call builds a new BucketApi and passes it the address of the shared client.
 */
#include "backend/storage/storage_client.h"

namespace vantorel::backend {

StorageClient::StorageClient(BackendClient& client) : client_(client) {}

BucketApi StorageClient::from(const QString& bucket) const { return BucketApi(&client_, bucket); }

} // namespace vantorel::backend
