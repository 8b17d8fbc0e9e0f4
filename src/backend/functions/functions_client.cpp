/*
 * Calls a backend function by name over HTTP and gives back a FunctionResponse or throws a
 * BackendError. invoke() builds the request from the name, the FunctionBody and the caller's
 * headers; run() sends it and sorts the outcome by status. FunctionBody supplies both the bytes
 * and the default content type, and FunctionResponse goes through HttpResponse to parse JSON.
 */
#include "backend/functions/functions_client.h"

#include "backend/backend_client.h"
#include "backend/backend_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace vantorel::backend {

QByteArray FunctionBody::bytes() const
{
    if (kind_ != Kind::Json)
        return bytes_;
    // QJsonDocument holds an object or an array, which are the two kinds the JSON constructors
    // accept.
    return json_.isObject() ? QJsonDocument(json_.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(json_.toArray()).toJson(QJsonDocument::Compact);
}

QByteArray FunctionBody::contentType() const
{
    switch (kind_) {
    case Kind::Json: return "application/json";
    case Kind::Text: return "text/plain";
    case Kind::Bytes: return "application/octet-stream";
    case Kind::None: break;
    }
    return {};
}

QJsonValue FunctionResponse::json() const
{
    if (!isJson())
        return QJsonValue(QJsonValue::Undefined);
    return HttpResponse{status, headers, body}.json();
}

QString FunctionResponse::text() const { return QString::fromUtf8(body); }

FunctionsClient::FunctionsClient(BackendClient& client) : client_(client) {}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(const QString& name, const FunctionBody& body, const HeaderList& headers,
                                                      const QByteArray& method)
{
    BackendRequest request;
    request.method = method.toUpper();
    // Slashes are kept while other reserved characters are escaped: "a b/c" becomes "a%20b/c".
    request.path = QStringLiteral("/functions/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
    // A caller's Content-Type, in any letter case, keeps the default one from being added beside
    // it.
    const bool ownType = std::any_of(headers.begin(), headers.end(),
                                     [](const auto& h) { return h.first.compare("content-type", Qt::CaseInsensitive) == 0; });
    // A GET goes out without the body it was given, and without a default Content-Type.
    if (!body.isEmpty() && request.method != "GET") {
        request.body = body.bytes();
        if (!ownType)
            request.headers.emplaceBack("Content-Type", body.contentType());
    }
    request.headers << headers;
    // This method is no coroutine: its reference arguments are used up before run() starts, so
    // they need not outlive the call.
    return run(&client_, std::move(request));
}

QCoro::Task<FunctionResponse> FunctionsClient::run(BackendClient* client, BackendRequest request)
{
    const HttpResponse response = co_await client->send(std::move(request));
    if (!response.ok()) {
        // The function's own "code" when it sent one (the platform's "NOT_FOUND", 401, …), else the
        // status; its "message" or "error" as the message; the whole body kept for the caller.
        const QJsonValue body = response.json();
        // toObject() of anything but an object is empty, so the lookups below find nothing and the
        // fallbacks apply.
        const QJsonObject o = body.toObject();
        const QJsonValue code = o.value(QStringLiteral("code"));
        const QString codeText = code.isString() ? code.toString() : code.isDouble() ? QString::number(code.toInteger()) : QString::number(response.status);
        QString message = o.value(QStringLiteral("message")).toString();
        if (message.isEmpty())
            message = o.value(QStringLiteral("error")).toString();
        if (message.isEmpty())
            message = QStringLiteral("function returned status %1").arg(response.status);
        // json() is undefined for an empty or non-JSON body; the raw text is kept then.
        throw BackendError(response.status, codeText, message, QJsonValue::Null, QJsonValue::Null,
                           body.isUndefined() ? QJsonValue(QString::fromUtf8(response.body)) : body);
    }
    FunctionResponse out;
    out.status = response.status;
    out.headers = response.headers;
    out.body = response.body;
    // "Application/JSON; charset=utf-8" becomes "application/json", the exact form isJson()
    // compares with.
    out.contentType = response.header("Content-Type").split(';').first().trimmed().toLower();
    co_return out;
}

} // namespace vantorel::backend
