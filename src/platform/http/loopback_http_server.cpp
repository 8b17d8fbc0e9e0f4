/*
 * Runs an HTTP server on the local loopback address, with a small route table and support for
 * answers written piece by piece. Bytes of a new connection first pass a limit check, which can
 * answer and close before Qt's HTTP server reads the request. Parsed requests then arrive in
 * handleRequest(), which picks the first matching route, else the fallback, else a 404, and turns
 * exceptions into a 500 where that is still possible. A handler that streams moves its responder
 * into a StreamedResponse, which marks the end of the body by closing the connection. Limits have
 * to be set before start(), because the listener copies them.
 */
#include "platform/http/loopback_http_server.h"

#include "core/error.h"
#include "core/log.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace vantorel::platform {

namespace {

// Watches each accepted connection's bytes with a RequestFramer before the HTTP
// server reads them: its readyRead handler is connected first, so it runs first.
class LimitedTcpServer : public QTcpServer {
public:
    LimitedTcpServer(const RequestLimits& limits, QObject* parent) : QTcpServer(parent), limits_(limits) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Must come before addPendingConnection(), which offers the socket to the HTTP server;
        // connected later, the check would run after the server had read the bytes.
        if (limits_.any())
            watch(socket);
        addPendingConnection(socket);
    }

private:
    void watch(QTcpSocket* socket)
    {
        // One framer for each connection, because a request can arrive over several reads and the
        // framer is fed them in turn. The handler owns it, so it goes away with the socket's
        // connection.
        auto framer = std::make_shared<RequestFramer>(limits_);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, framer] {
            // The server reads everything that arrived on each readyRead, so what is
            // available now is what arrived since the last one.
            const std::optional<RequestFramer::Refusal> refusal = framer->feed(socket->peek(socket->bytesAvailable()));
            if (!refusal)
                return;
            disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr); // the server never sees the request
            const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("message"), QString::fromUtf8(refusal->message)}})
                                        .toJson(QJsonDocument::Compact);
            socket->write("HTTP/1.1 " + QByteArray::number(refusal->status) + ' ' + reasonPhrase(refusal->status) +
                          "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the buffered answer has been written out.
            socket->disconnectFromHost();
        });
    }

    static QByteArray reasonPhrase(int status)
    {
        switch (status) {
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        default: return "Bad Request";
        }
    }

    RequestLimits limits_;
};

bool isWebSocketUpgrade(const QHttpServerRequest& request)
{
    return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QAbstractHttpServer(parent) {}

LoopbackHttpServer::~LoopbackHttpServer() = default;

quint16 LoopbackHttpServer::start(quint16 port)
{
    auto* server = new LimitedTcpServer(limits_, this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        // Nothing is bound yet, so the failed listener can be deleted at once and start() can be
        // called again with another port.
        delete server;
        throw Error(QStringLiteral("Could not listen on 127.0.0.1:%1").arg(port), QStringLiteral("listen"));
    }
    bind(server);
    port_ = server->serverPort();
    return port_;
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

// Routes are tried in the order they were added, so a specific path has to be added before a wider
// pattern that also covers it.
void LoopbackHttpServer::route(const QByteArray& method, const QString& pathPattern, Handler handler)
{
    Route r;
    r.method = method.toUpper();
    r.prefix = pathPattern.endsWith(QLatin1Char('*'));
    r.pattern = r.prefix ? pathPattern.chopped(1) : pathPattern;
    r.handler = std::move(handler);
    routes_.append(std::move(r));
}

// Matches the exact path, without the "*" ending. It needs no handler, since handleRequest() only
// asks whether such a route exists.
void LoopbackHttpServer::webSocketRoute(const QString& path)
{
    Route r;
    r.method = "GET";
    r.pattern = path;
    r.webSocket = true;
    routes_.append(std::move(r));
}

void LoopbackHttpServer::fallback(Handler handler) { fallback_ = std::move(handler); }

// Gives the upper-case names that route() stores. A method not listed here becomes "UNKNOWN",
// which a "*" route or the fallback can still take.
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

// The query string takes no part in the match. The result points into routes_, so it must not be
// kept across a call that adds a route.
const LoopbackHttpServer::Route* LoopbackHttpServer::match(const QHttpServerRequest& request, bool webSocket) const
{
    const QByteArray method = methodName(request);
    const QString path = request.url().path();
    for (const Route& r : routes_) {
        if (r.webSocket != webSocket)
            continue;
        if (r.method != "*" && r.method != method)
            continue;
        if (r.prefix ? path.startsWith(r.pattern) : path == r.pattern)
            return &r;
    }
    return nullptr;
}

bool LoopbackHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // For an upgrade the base class asks first: claiming it without writing lets the
    // web-socket server take the socket; refusing it sends it to missingHandler().
    if (isWebSocketUpgrade(request))
        return match(request, true) != nullptr;

    // Null is not an error here: the fallback or the 404 below answers then.
    const Route* r = match(request, false);
    // The handler may run code that deletes the socket; the guard turns null then, and the failure
    // path can tell.
    const QPointer<QTcpSocket> guard(socket);
    // Writes only reach the socket's buffer while the handler runs, so an unchanged
    // buffer after a failure means nothing was sent and a 500 can still go out.
    const qint64 pendingBefore = socket->bytesToWrite();
    QString failure;
    try {
        QHttpServerResponder responder = makeResponder(request, socket);
        if (r)
            r->handler(request, responder);
        else if (fallback_)
            fallback_(request, responder);
        else
            responder.write(QJsonDocument(QJsonObject{{QStringLiteral("message"), QStringLiteral("not found")}}),
                            QHttpServerResponder::StatusCode::NotFound);
        return true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    // An exception must not unwind into the event loop: that would end the process.
    vlog::error("[LoopbackHttpServer] ", methodName(request), " ", request.url().path(), " failed: ", failure);
    // Nobody is left to answer. This also covers a StreamedResponse that the exception destroyed,
    // since its destructor has already begun closing the socket.
    if (!guard || guard->state() != QAbstractSocket::ConnectedState)
        return true;
    // If the handler had already buffered part of an answer, a second status line would corrupt
    // it, so the connection is just closed and the client sees a cut-off answer.
    if (guard->bytesToWrite() == pendingBefore) {
        makeResponder(request, guard).write(QJsonDocument(QJsonObject{{QStringLiteral("message"), failure}}),
                                            {{"Connection", "close"}},
                                            QHttpServerResponder::StatusCode::InternalServerError);
    }
    guard->disconnectFromHost();
    return true;
}

// Reached for upgrades without a web-socket route; handleRequest() returns true for every other
// request.
void LoopbackHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

// Takes over the responder so that the answer can go on after the handler has returned. The socket
// is read from responder_, which therefore has to be initialised first.
StreamedResponse::StreamedResponse(QHttpServerResponder&& responder, int status,
                                   const QList<std::pair<QByteArray, QByteArray>>& headers)
    : responder_(std::make_unique<QHttpServerResponder>(std::move(responder))), socket_(responder_->socket())
{
    if (!isOpen())
        return;
    responder_->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
    for (const auto& [key, value] : headers)
        responder_->writeHeader(key, value);
    // No length is known in advance, so the end of the connection has to mark the end of the body.
    responder_->writeHeader("Connection", "close");
    responder_->writeBody(QByteArray()); // ends the header block
}

// finish() may have run before; a second run finds nothing open and does no harm.
StreamedResponse::~StreamedResponse() { finish(); }

bool StreamedResponse::isOpen() const
{
    return responder_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

// Bytes written after the client has gone or after finish() are dropped silently; a long-running
// producer should ask isOpen() to know when to stop.
void StreamedResponse::write(const QByteArray& bytes)
{
    if (isOpen())
        responder_->writeBody(bytes);
}

// Writes one server-sent event. Each line needs its own "data: " prefix, because a bare line break
// would end the field: the two lines "a" and "b" become "data: a", "data: b" and the blank line
// that closes the event.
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
    if (isOpen())
        socket_->disconnectFromHost(); // sends what is buffered, then closes: the end of the body
    // From here on isOpen() is false, so later writes do nothing.
    responder_.reset();
    socket_.clear();
}

} // namespace vantorel::platform
