#pragma once

#include "platform/secure_storage/secure_storage.h"

#include <QJsonObject>
#include <memory>

class QLockFile;

namespace vantorel::platform {

// Secure storage where no keyring runs: one JSON file that only the user may read
// (0600). Both windows of the application use it at once, so every operation
// holds a lock file beside it, reads the file afresh, and a change is written to
// a temporary file that then replaces the old one: a reader never sees half a file.
class FileSecureStorage : public SecureStorage {
public:
    explicit FileSecureStorage(QString filePath);
    ~FileSecureStorage() override;

    // secure_storage.json in the application's data folder (or its profile folder).
    static QString defaultFilePath();
    const QString& filePath() const { return filePath_; }

    QCoro::Task<std::optional<Secret>> read(QString key) override;
    QCoro::Task<> write(QString key, Secret value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QCoro::Task<std::unique_ptr<QLockFile>> lock();
    QJsonObject load() const;
    void save(const QJsonObject& entries) const;

    QString filePath_;
};

} // namespace vantorel::platform
