#pragma once

#include "core/secret.h"
#include "devserver/realtime/joined_channel.h"
#include "devserver/realtime/realtime_frame.h"
#include "devserver/realtime/table_shape.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTimer>
#include <QWebSocket>
#include <memory>

namespace vantorel::devserver {

class RealtimeService;

// One client socket speaking Phoenix JSON frames of the connection's version
// (realtime_frame.h: objects for 1.0.0, arrays for 2.0.0): heartbeats, joins with
// postgres_changes bindings, access-token updates, leaves. A socket silent for
// the idle timeout is closed.
class RealtimeSocket : public QObject {
    Q_OBJECT
public:
    // `apiKey` is the project key the socket was opened with (already checked):
    // the token of a join that brings none.
    RealtimeSocket(RealtimeService& service, std::unique_ptr<QWebSocket> socket, Secret apiKey,
                   FrameVersion version = FrameVersion::V1, QObject* parent = nullptr);

    // Limits on what one client may ask of the server.
    static constexpr int kMaxBindingsPerJoin = 100;
    static constexpr int kMaxChannelsPerSocket = 100;
    static constexpr qint64 kMaxMessageBytes = 1024 * 1024;

    ~RealtimeSocket() override;

    // The joined channels by topic.
    const QMap<QString, JoinedChannel>& channels() const { return channels_; }

    // A postgres_changes push to a joined channel.
    void sendChange(const QString& topic, const QJsonObject& payload);
    // Closes every channel whose token has expired since it was checked: a
    // system error, then phx_close.
    void closeExpiredChannels();
    // Ends the connection without a closing handshake, as a lost network would.
    void abort();

signals:
    // The connection is gone; the service forgets the socket.
    void finished();

private:
    void receive(const QString& text);
    void join(const QString& topic, const QJsonValue& ref, const QString& joinRef, const QJsonObject& payload);
    void updateToken(JoinedChannel& channel, const QJsonObject& payload);
    void refuseChannel(QString topic, const QString& message);
    // Why a binding cannot be served to `role`; empty when it can.
    QString bindingProblem(const QJsonObject& entry, ChangeBinding& binding, const QString& role);
    // Why `role` may not filter on the binding's filter column; empty when it may.
    QString filterRightsProblem(const ChangeBinding& binding, const QString& role);
    // Whether the anon role may select anything in the schema ("*": in any schema).
    bool anonReadsSchema(const QString& schema);

    void push(const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref = QJsonValue::Null);
    void reply(const QString& topic, const QJsonValue& ref, const QString& status, const QJsonObject& response);

    RealtimeService& service_;
    std::unique_ptr<QWebSocket> socket_;
    Secret apiKey_;
    FrameVersion version_;
    QMap<QString, JoinedChannel> channels_;
    QHash<QString, bool> anonSchemas_;      // anonReadsSchema answers during one join
    QHash<QString, TableShape> joinShapes_; // tables read during one join or token update, by "schema.table"
    QTimer idle_;
};

} // namespace vantorel::devserver
