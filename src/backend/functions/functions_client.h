#pragma once

#include "backend/http_response.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vantorel::backend {

class BackendClient;

// The body of a function call: JSON (application/json), text (text/plain),
// bytes (application/octet-stream) or none. A Content-Type given in the
// headers of the call wins.
class FunctionBody {
public:
    FunctionBody() = default;
    FunctionBody(const QJsonObject& json) : kind_(Kind::Json), json_(json) {}
    FunctionBody(const QJsonArray& json) : kind_(Kind::Json), json_(json) {}
    FunctionBody(const QString& text) : kind_(Kind::Text), bytes_(text.toUtf8()) {}
    FunctionBody(const QByteArray& bytes) : kind_(Kind::Bytes), bytes_(bytes) {}

    bool isEmpty() const { return kind_ == Kind::None; }
    QByteArray bytes() const;
    QByteArray contentType() const;

private:
    enum class Kind { None, Json, Text, Bytes };
    Kind kind_ = Kind::None;
    QJsonValue json_;
    QByteArray bytes_;
};

// What a function answered with a 2xx status.
struct FunctionResponse {
    int status = 0;
    QByteArray contentType; // without parameters, lower case
    HeaderList headers;
    QByteArray body;

    bool isJson() const { return contentType == "application/json"; }
    QJsonValue json() const; // undefined unless the body is JSON
    QString text() const;
};

// /functions/v1/<name>. A status outside 2xx throws BackendError carrying the
// status, the body's code and message where it has them, and the whole body.
class FunctionsClient {
public:
    explicit FunctionsClient(BackendClient& client);

    QCoro::Task<FunctionResponse> invoke(const QString& name, const FunctionBody& body = {},
                                         const HeaderList& headers = {}, const QByteArray& method = "POST");

private:
    static QCoro::Task<FunctionResponse> run(BackendClient* client, BackendRequest request);

    BackendClient& client_;
};

} // namespace vantorel::backend
