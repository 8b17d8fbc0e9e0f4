#pragma once

#include "platform/secure_storage/secure_storage.h"

namespace vantorel::platform {

// The operating system's keyring through QtKeychain: the Windows credential store,
// or a Secret Service on the session bus. Entries are grouped under `service`.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service);

    QCoro::Task<std::optional<Secret>> read(QString key) override;
    QCoro::Task<> write(QString key, Secret value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};

} // namespace vantorel::platform
