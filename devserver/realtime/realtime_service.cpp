#include "devserver/realtime/realtime_service.h"

#include "core/log.h"
#include "devserver/dev_server.h"
#include "devserver/realtime/change_feed.h"
#include "devserver/realtime/change_worker.h"
#include "devserver/realtime/realtime_frame.h"
#include "devserver/realtime/realtime_socket.h"

#include <QPointer>
#include <poll.h>
#include <QUrlQuery>
#include <QWebSocket>

namespace vantorel::devserver {

namespace {
const QString kPath = QStringLiteral("/realtime/v1/websocket");

// The project key of an upgrade: the apikey query item, else an apikey or x-api-key header.
QString apiKeyOf(const QWebSocket& socket)
{
    QString key = QUrlQuery(socket.requestUrl()).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
    for (const char* header : {"apikey", "x-api-key"})
        if (key.isEmpty())
            key = QString::fromUtf8(socket.request().rawHeader(header));
    return key.trimmed();
}
} // namespace

RealtimeService::RealtimeService(DevServer& server) : server_(server)
{
    server_.http().webSocketRoute(kPath);
    connect(&server_.http(), &QAbstractHttpServer::newWebSocketConnection, this, &RealtimeService::acceptPending);
    pruning_.setInterval(60 * 1000);
    connect(&pruning_, &QTimer::timeout, this, &RealtimeService::prune);
    worker_ = new ChangeWorker(server_.database().conninfo(), this, [this](const QList<ChangeFrame>& frames) { send(frames); });
    worker_->moveToThread(&workerThread_);
    connect(&workerThread_, &QThread::finished, worker_, &QObject::deleteLater);
    workerThread_.setObjectName(QStringLiteral("realtime changes"));
    workerThread_.start();
}

RealtimeService::~RealtimeService()
{
    workerThread_.quit();
    workerThread_.wait();
    for (RealtimeSocket* socket : std::as_const(sockets_))
        delete socket;
}

PgConnection& RealtimeService::sql()
{
    // An idle connection has nothing to read unless the server ended it (a
    // restart, a terminated backend): it is replaced here rather than failing
    // the join that would use it next.
    if (sql_) {
        pollfd descriptor{sql_->socket(), POLLIN, 0};
        if (::poll(&descriptor, 1, 0) > 0)
            sql_.reset();
    }
    if (sql_ && !sql_->isOk())
        sql_.reset();
    if (!sql_)
        sql_ = server_.database().openConnection();
    return *sql_;
}

void RealtimeService::prepareCapture()
{
    // Cheap when nothing changed; tables published since the last join get their trigger here.
    try {
        sql().exec(QStringLiteral("SELECT realtime.enable_capture()"));
    } catch (const PgConnectionLost&) {
        sql_.reset(); // stale since the server came back: once more on a new connection
        sql().exec(QStringLiteral("SELECT realtime.enable_capture()"));
    }
    if (!feed_)
        feed_ = std::make_unique<ChangeFeed>(server_.database().conninfo(), [this](qint64 id) { deliver(id); });
    feed_->start();
    if (!pruning_.isActive())
        pruning_.start();
}

void RealtimeService::acceptPending()
{
    while (server_.http().hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = server_.http().nextPendingWebSocketConnection();
        if (!socket)
            continue;
        const QString vsn = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("vsn"));
        const std::optional<FrameVersion> version = frameVersionOf(vsn);
        if (socket->requestUrl().path() != kPath || !version) {
            socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unsupported protocol version"));
            continue;
        }
        const QString key = apiKeyOf(*socket);
        QString role;
        try {
            role = server_.jwt().verify(key).value(QStringLiteral("role")).toString();
        } catch (const std::exception&) {
        }
        if (role != QLatin1String("anon") && role != QLatin1String("service_role")) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          key.isEmpty() ? QStringLiteral("No API key found in request") : QStringLiteral("Invalid API key"));
            continue;
        }
        auto* connection = new RealtimeSocket(*this, std::move(socket), Secret(key), *version, this);
        sockets_.append(connection);
        connect(connection, &RealtimeSocket::finished, this, [this, connection] {
            sockets_.removeAll(connection);
            connection->deleteLater();
        });
    }
}

void RealtimeService::dropConnections()
{
    const QList<RealtimeSocket*> sockets = sockets_;
    for (RealtimeSocket* socket : sockets)
        socket->abort();
}

void RealtimeService::deliver(qint64 changeId)
{
    QList<Subscriber> subscribers;
    for (RealtimeSocket* socket : std::as_const(sockets_)) {
        socket->closeExpiredChannels();
        for (const JoinedChannel& channel : socket->channels())
            if (channel.listening)
                subscribers.append({socket, channel});
    }
    if (subscribers.isEmpty())
        return; // nobody listens: the change is not even read
    QMetaObject::invokeMethod(
        worker_, [worker = worker_, changeId, subscribers = std::move(subscribers)] { worker->deliver(changeId, subscribers); },
        Qt::QueuedConnection);
}

void RealtimeService::send(const QList<ChangeFrame>& frames)
{
    for (const ChangeFrame& frame : frames) {
        if (!frame.socket)
            continue;
        // The channel may have been left, joined again or given another token
        // while the change was checked: a payload made for another caller is not sent.
        const auto it = frame.socket->channels().constFind(frame.topic);
        if (it == frame.socket->channels().constEnd() || !it->listening || it->context.role != frame.context.role ||
            it->context.claims != frame.context.claims)
            continue;
        frame.socket->sendChange(frame.topic, frame.payload);
    }
}

void RealtimeService::prune()
{
    try {
        sql().exec(QStringLiteral("DELETE FROM realtime.changes WHERE commit_timestamp < now() - interval '10 minutes'"));
    } catch (const std::exception& e) {
        vlog::warn("[Realtime] pruning the change log failed: ", e.what());
    }
}

} // namespace vantorel::devserver
