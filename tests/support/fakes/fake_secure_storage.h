#pragma once

#include "platform/secure_storage/secure_storage.h"

#include <QHash>
#include <optional>

namespace vantorel::testing {

// Secure storage in memory. Tests arrange and inspect `values` directly, and make
// every operation fail with failWith() to drive a caller's error path.
class FakeSecureStorage : public platform::SecureStorage {
public:
    QCoro::Task<std::optional<Secret>> read(QString key) override;
    QCoro::Task<> write(QString key, Secret value) override;
    QCoro::Task<> remove(QString key) override;

    // Until cleared, every operation throws vantorel::Error with this message.
    void failWith(const QString& message) { failure_ = message; }
    void clearFailure() { failure_.reset(); }

    QHash<QString, Secret> values;

private:
    void throwIfFailing() const;

    std::optional<QString> failure_;
};

} // namespace vantorel::testing
