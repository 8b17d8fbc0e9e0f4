#pragma once

#include "core/secret.h"
#include "devserver/realtime/joined_channel.h"
#include "devserver/realtime/realtime_frame.h"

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
    void refuseChannel(const QString& topic, const QString& message);
    QString bindingProblem(const QJsonObject& entry, ChangeBinding& binding);

    void push(const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref = QJsonValue::Null);
    void reply(const QString& topic, const QJsonValue& ref, const QString& status, const QJsonObject& response);

    RealtimeService& service_;
    std::unique_ptr<QWebSocket> socket_;
    Secret apiKey_;
    FrameVersion version_;
    QMap<QString, JoinedChannel> channels_;
    QTimer idle_;
};

} // namespace vantorel::devserver
