#pragma once

#include "platform/secure_storage/secure_storage.h"

#include <memory>

namespace vantorel::platform {

enum class SecureStorageBackend { Automatic, Keychain, File };

// The keyring's service name that groups the application's entries.
inline const QString defaultKeyringService = QStringLiteral("Vantorel");

struct SecureStorageOptions {
    SecureStorageBackend backend = SecureStorageBackend::Automatic;
    // The file store's file; empty: FileSecureStorage::defaultFilePath().
    QString filePath;
    QString service = defaultKeyringService;
};

// Automatic picks the keyring where one answers (always on Windows and macOS;
// elsewhere when a Secret Service owns or can be started on the session bus and
// QtKeychain can reach it) and the file store otherwise. The environment
// variable VANTOREL_SECURE_STORAGE=file, or a profile folder
// (profileFolder()), forces the file store.
QCoro::Task<std::unique_ptr<SecureStorage>> openSecureStorage(SecureStorageOptions options = {});

// Whether a keyring answers for `service`: see openSecureStorage.
QCoro::Task<bool> keyringAvailable(QString service = defaultKeyringService);

} // namespace vantorel::platform
