#pragma once

#include "core/secret.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace vantorel::platform {

// Values that must stay private to the user (the sign-in session, Google tokens),
// kept by the operating system's keyring or, where none runs, by a file only the
// user can read. Failures throw vantorel::Error; a value never reaches a log line.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    // The value stored under `key`, or nothing.
    virtual QCoro::Task<std::optional<Secret>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, Secret value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace vantorel::platform
