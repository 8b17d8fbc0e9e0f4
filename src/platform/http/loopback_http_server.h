#pragma once

#include "platform/http/request_framer.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <functional>
#include <memory>

namespace vantorel::platform {

// An HTTP server on the loopback address for the application's own local pages and
// for the fakes of outside services in tests. Routes match a method and a path
// (exactly, or by prefix when the pattern ends in "*"); the first match wins.
// A handler answers through the responder, or moves it into a `StreamedResponse`
// to keep writing after it returns (Server-Sent Events and other slow bodies).
// A handler that throws is logged and its connection closed; the server lives on.
class LoopbackHttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<void(const QHttpServerRequest&, QHttpServerResponder&)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Refuses requests over these limits as their bytes arrive (414, 431, 413 with
    // {"message"} and the connection closed), before the whole request is buffered.
    // Set before start().
    void setRequestLimits(RequestLimits limits) { limits_ = std::move(limits); }

    // Listens on 127.0.0.1; port 0 picks a free one. Throws vantorel::Error when it cannot.
    quint16 start(quint16 port = 0);
    quint16 port() const { return port_; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"

    // method: "GET", "POST", ... or "*" for any.
    void route(const QByteArray& method, const QString& pathPattern, Handler handler);
    // Accepts the web-socket upgrade on `path`; connections arrive through
    // newWebSocketConnection()/nextPendingWebSocketConnection(), and only while
    // something is connected to newWebSocketConnection(). A plain request to the
    // path goes on to the other routes. An upgrade anywhere else is refused (404).
    void webSocketRoute(const QString& path);
    // Answers requests no route matches (default: 404 with a small JSON body).
    void fallback(Handler handler);

    static QByteArray methodName(const QHttpServerRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QByteArray method;
        QString pattern;
        bool prefix = false;
        bool webSocket = false;
        Handler handler;
    };
    const Route* match(const QHttpServerRequest& request, bool webSocket) const;

    QList<Route> routes_;
    Handler fallback_;
    RequestLimits limits_;
    quint16 port_ = 0;
};

// A response written piece by piece after its handler returned. The body ends
// when finish() is called or the object is destroyed (the connection closes:
// no length is known in advance). Writing after the peer went away does nothing.
class StreamedResponse {
public:
    StreamedResponse(QHttpServerResponder&& responder, int status,
                     const QList<std::pair<QByteArray, QByteArray>>& headers);
    ~StreamedResponse();

    // False once the peer went away.
    bool isOpen() const;
    void write(const QByteArray& bytes);
    // One Server-Sent Events message: "data: <line>\n" per line, then a blank line.
    void writeEvent(const QByteArray& data);
    void finish();

private:
    std::unique_ptr<QHttpServerResponder> responder_;
    // The server deletes a socket once its peer disconnects, while the responder
    // keeps a plain pointer to it: every write checks this guard first.
    QPointer<QTcpSocket> socket_;
};

} // namespace vantorel::platform
