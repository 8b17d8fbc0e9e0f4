#pragma once

#include "backend/realtime/phoenix_message.h"
#include "backend/realtime/postgres_change.h"
#include "backend/realtime/table_stream.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace vantorel::backend {

class BackendClient;
class RealtimeChannel;

// The realtime socket of one backend client: one web socket to
// <project>/realtime/v1/websocket?apikey=…&vsn=1.0.0 carrying every channel.
// It opens when a channel subscribes and closes when the last one goes; it
// sends a heartbeat every 25 s and, when the previous one is still
// unanswered, drops the socket. A socket that closes unexpectedly is opened
// again after 1, 2, 5, then every 10 s, and its channels join again. A new
// access token of the backend client is pushed to every joined channel.
class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(BackendClient& backend, QObject* parent = nullptr);
    ~RealtimeClient() override;

    BackendClient& backend() { return backend_; }
    QUrl socketUrl() const;
    bool isConnected() const;

    // A channel on topic "realtime:<name>" with its postgres_changes bindings,
    // owned by this client until it unsubscribes.
    RealtimeChannel* channel(const QString& name, const QList<PostgresChangesBinding>& bindings = {});

    // A live list of a table's rows (see TableStream).
    TableStream stream(const QString& table, TableStreamOptions options = {});

    // For channels and streams: the next ref of this socket, the next number of
    // a stream's topic, and sending a frame when connected.
    QString nextRef();
    int nextTopicNumber() { return topicCounter_++; }
    bool send(const PhoenixMessage& message);

signals:
    void connected();
    void disconnected();

private:
    friend class RealtimeChannel;
    void ensureConnected();
    void channelGone(RealtimeChannel* channel);
    void closeIfUnused();

    void opened();
    void closed();
    void received(const QString& text);
    void heartbeat();
    void pushAccessToken();

    BackendClient& backend_;
    QWebSocket socket_;
    QList<QPointer<RealtimeChannel>> channels_;
    QTimer heartbeat_;
    QTimer reconnect_;
    QString pendingHeartbeat_;
    quint64 ref_ = 0;
    int reconnectAttempt_ = 0;
    int topicCounter_ = 0;
    bool wanted_ = false; // a channel needs the socket: reconnect when it closes
};

} // namespace vantorel::backend
