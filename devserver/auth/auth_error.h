#pragma once

#include "core/error.h"
#include "devserver/http_message.h"

#include <QJsonObject>

namespace vantorel::devserver {

class PgError;

// A refused auth request: HTTP status, the machine code of the protocol
// (invalid_credentials, otp_expired, …) and the message. `extra` adds fields
// to the body (weak_password reasons).
class AuthError : public Error {
public:
    AuthError(int status, QString code, QString message, QJsonObject extra = {});

    int status() const noexcept { return status_; }

    // {"code","message"} when the request named API version 2024-01-01 or later,
    // else the legacy {"code":<status>,"error_code","msg"}; always with x-sb-error-code.
    HttpReply reply(bool versioned) const;

    static AuthError validation(const QString& message);
    static AuthError unexpected();
    // A failed statement: 503 while the database cannot be reached (as REST
    // answers then), otherwise unexpected_failure.
    static AuthError fromPg(const PgError& error);

private:
    int status_;
    QJsonObject extra_;
};

} // namespace vantorel::devserver
