#pragma once

#include "core/error.h"

#include <QJsonValue>
#include <QString>

namespace vantorel::backend {

struct HttpResponse;

// A failure answered by the backend (or the network on the way to it).
// status is the HTTP status, 0 when no answer arrived; code is the service's
// code ("23505", "PGRST116", "invalid_grant", "NOT_FOUND", …) or "network".
class BackendError : public Error {
public:
    BackendError(int status, QString code, QString message, QJsonValue details = QJsonValue::Null,
                 QJsonValue hint = QJsonValue::Null, QJsonValue body = QJsonValue::Null);

    int status() const noexcept { return status_; }
    const QJsonValue& details() const noexcept { return details_; }
    const QJsonValue& hint() const noexcept { return hint_; }
    // The whole error body as sent: an object, or the text of a non-JSON body.
    const QJsonValue& body() const noexcept { return body_; }
    bool isNetwork() const noexcept { return status_ == 0; }

    // Reads any service's error shape: {code,message,details,hint} (REST),
    // {code|error_code,msg} and {error,error_description} (auth),
    // {statusCode,error,message} (storage), {code,message} and {error} (functions).
    static BackendError fromResponse(const HttpResponse& response);
    static BackendError network(const QString& message);

private:
    int status_;
    QJsonValue details_;
    QJsonValue hint_;
    QJsonValue body_;
};

} // namespace vantorel::backend
