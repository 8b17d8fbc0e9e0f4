#include "devserver/realtime/realtime_service.h"

#include "core/log.h"
#include "devserver/dev_server.h"
#include "devserver/realtime/change_delivery.h"
#include "devserver/realtime/change_feed.h"
#include "devserver/realtime/realtime_frame.h"
#include "devserver/realtime/realtime_socket.h"

#include <QPointer>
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
}

RealtimeService::~RealtimeService()
{
    for (RealtimeSocket* socket : std::as_const(sockets_))
        delete socket;
}

PgConnection& RealtimeService::sql()
{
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

const TableShape& RealtimeService::shapeOf(const CapturedChange& change)
{
    const QString key = change.schema + QLatin1Char('.') + change.table;
    auto it = shapes_.find(key);
    if (it == shapes_.end() || it->stamp != change.shapeStamp || change.shapeStamp.isEmpty())
        it = shapes_.insert(key, {change.shapeStamp, TableShape::load(sql(), change.schema, change.table)});
    return it->shape;
}

void RealtimeService::deliver(qint64 changeId)
{
    try {
        try {
            deliverOnce(changeId);
        } catch (const PgConnectionLost&) {
            // The server came back since the last change: once more on a new connection.
            sql_.reset();
            deliverOnce(changeId);
        }
    } catch (const std::exception& e) {
        vlog::warn("[Realtime] change ", changeId, " was not delivered: ", e.what());
    }
}

void RealtimeService::deliverOnce(qint64 changeId)
{
    std::optional<CapturedChange> change = CapturedChange::load(sql(), changeId);
    if (!change)
        return;
    const TableShape& shape = shapeOf(*change);
    ChangeDelivery delivery(sql(), std::move(*change), shape);
    struct Target {
        QPointer<RealtimeSocket> socket;
        QString topic;
        QList<qint64> ids;
    };
    QList<const JoinedChannel*> channels;
    for (RealtimeSocket* socket : std::as_const(sockets_)) {
        socket->closeExpiredChannels();
        for (const JoinedChannel& channel : socket->channels())
            channels.append(&channel);
    }
    delivery.evaluateFilters(channels);
    QList<Target> candidates;
    QList<const JoinedChannel*> matching;
    for (RealtimeSocket* socket : std::as_const(sockets_)) {
        for (const JoinedChannel& channel : socket->channels()) {
            const QList<qint64> ids = delivery.matchingIds(channel);
            if (ids.isEmpty())
                continue;
            candidates.append({socket, channel.topic, ids});
            matching.append(&channel);
        }
    }
    if (candidates.isEmpty())
        return;
    delivery.checkVisibility(matching);
    QList<Target> targets;
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (delivery.allowed(*matching[i]))
            targets.append(candidates[i]);
    if (targets.isEmpty() || delivery.superseded())
        return;
    for (const Target& target : targets) {
        if (!target.socket || !target.socket->channels().contains(target.topic))
            continue;
        const JoinedChannel& channel = target.socket->channels().value(target.topic);
        target.socket->sendChange(target.topic, delivery.payload(channel, target.ids));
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
