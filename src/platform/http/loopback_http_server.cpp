#include "platform/http/loopback_http_server.h"

#include "core/error.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace vantorel::platform {

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QAbstractHttpServer(parent) {}

LoopbackHttpServer::~LoopbackHttpServer() = default;

quint16 LoopbackHttpServer::start(quint16 port)
{
    port_ = listen(QHostAddress::LocalHost, port);
    if (port_ == 0)
        throw Error(QStringLiteral("Could not listen on 127.0.0.1:%1").arg(port), QStringLiteral("listen"));
    return port_;
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void LoopbackHttpServer::route(const QByteArray& method, const QString& pathPattern, Handler handler)
{
    Route r;
    r.method = method.toUpper();
    r.prefix = pathPattern.endsWith(QLatin1Char('*'));
    r.pattern = r.prefix ? pathPattern.chopped(1) : pathPattern;
    r.handler = std::move(handler);
    routes_.append(std::move(r));
}

void LoopbackHttpServer::webSocketRoute(const QString& path)
{
    Route r;
    r.method = "GET";
    r.pattern = path;
    r.webSocket = true;
    routes_.append(std::move(r));
}

void LoopbackHttpServer::fallback(Handler handler) { fallback_ = std::move(handler); }

QByteArray LoopbackHttpServer::methodName(const QHttpServerRequest& request)
{
    using M = QHttpServerRequest::Method;
    switch (request.method()) {
    case M::Get: return "GET";
    case M::Put: return "PUT";
    case M::Delete: return "DELETE";
    case M::Post: return "POST";
    case M::Head: return "HEAD";
    case M::Options: return "OPTIONS";
    case M::Patch: return "PATCH";
    case M::Connect: return "CONNECT";
    case M::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

const LoopbackHttpServer::Route* LoopbackHttpServer::match(const QHttpServerRequest& request) const
{
    const QByteArray method = methodName(request);
    const QString path = request.url().path();
    for (const Route& r : routes_) {
        if (r.method != "*" && r.method != method)
            continue;
        if (r.prefix ? path.startsWith(r.pattern) : path == r.pattern)
            return &r;
    }
    return nullptr;
}

bool LoopbackHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const Route* r = match(request);
    if (r && r->webSocket)
        return true; // the base class performs the upgrade when we claim the request silently
    QHttpServerResponder responder = makeResponder(request, socket);
    if (r)
        r->handler(request, responder);
    else if (fallback_)
        fallback_(request, responder);
    else
        responder.write(QJsonDocument(QJsonObject{{QStringLiteral("message"), QStringLiteral("not found")}}),
                        QHttpServerResponder::StatusCode::NotFound);
    return true;
}

void LoopbackHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

StreamedResponse::StreamedResponse(QHttpServerResponder&& responder, int status,
                                   const QList<std::pair<QByteArray, QByteArray>>& headers)
    : responder_(std::make_unique<QHttpServerResponder>(std::move(responder)))
{
    responder_->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    for (const auto& [key, value] : headers)
        responder_->writeHeader(key, value);
    responder_->writeHeader("Connection", "close");
    responder_->writeBody(QByteArray()); // ends the header block
}

StreamedResponse::~StreamedResponse() { finish(); }

bool StreamedResponse::isOpen() const
{
    QTcpSocket* socket = responder_ ? responder_->socket() : nullptr;
    return socket && socket->state() == QAbstractSocket::ConnectedState;
}

void StreamedResponse::write(const QByteArray& bytes)
{
    if (isOpen())
        responder_->writeBody(bytes);
}

void StreamedResponse::writeEvent(const QByteArray& data)
{
    QByteArray frame;
    for (const QByteArray& line : data.split('\n'))
        frame += "data: " + line + "\n";
    frame += "\n";
    write(frame);
}

void StreamedResponse::finish()
{
    if (!responder_)
        return;
    if (QTcpSocket* socket = responder_->socket(); socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->disconnectFromHost();
    responder_.reset();
}

} // namespace vantorel::platform
