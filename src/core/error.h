#pragma once

#include <QString>
#include <exception>

namespace vantorel {

// The one failure type of the system. `message()` is what a user may read;
// `code()` is a short machine-readable tag (a server's error code, "network", ...).
class Error : public std::exception {
public:
    explicit Error(QString message, QString code = {});

    const QString& message() const noexcept { return message_; }
    const QString& code() const noexcept { return code_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QString code_;
    QByteArray utf8_;
};

} // namespace vantorel
