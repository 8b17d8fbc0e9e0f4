#pragma once

#include "backend/realtime/phoenix_message.h"
#include "backend/realtime/postgres_change.h"
#include "core/secret.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace vantorel::backend {

class RealtimeClient;

// One channel of the realtime socket. subscribe() joins it (now, or when the
// socket opens) with the backend client's current bearer and joins again after
// every reconnect; a refused or timed-out join, a channel error or a close the
// client did not ask for is reported through failed() and retried after 1, 2,
// 5, then every 10 s. unsubscribe() leaves it and deletes it.
class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Joining, Joined };

    RealtimeChannel(RealtimeClient& client, QString topic, QList<PostgresChangesBinding> bindings);
    ~RealtimeChannel() override;

    const QString& topic() const { return topic_; }
    const QList<PostgresChangesBinding>& bindings() const { return bindings_; }
    State state() const { return state_; }

    void subscribe();
    void unsubscribe();

signals:
    // The server is delivering changes: "Subscribed to PostgreSQL" (or the
    // join reply of a channel without bindings). Again after every rejoin.
    void subscribed();
    void changeReceived(const PostgresChange& change);
    // CHANNEL_ERROR or TIMED_OUT with the server's reason; the channel retries
    // unless its bindings do not match the server's (then it is left closed).
    void failed(const QString& message);

private:
    friend class RealtimeClient;
    void socketOpened();
    void socketClosed();
    void handle(const PhoenixMessage& message);
    void pushAccessToken(const Secret& token);

    void join();
    static QCoro::Task<> joinWithBearer(QPointer<RealtimeChannel> channel, int attempt);
    void sendJoin(const Secret& token, int attempt);
    void joinReplied(const QJsonObject& payload);
    void fail(const QString& message, bool retry);
    void routeChange(const QJsonObject& payload);

    RealtimeClient& client_;
    QString topic_;
    QList<PostgresChangesBinding> bindings_;
    QList<qint64> serverIds_;
    State state_ = State::Closed;
    bool wanted_ = false;
    int joinAttempt_ = 0; // tells a join's own answer from one of an earlier join
    QString joinRef_;
    QTimer joinTimeout_;
    QTimer rejoin_;
    int rejoinStep_ = 0;
};

} // namespace vantorel::backend
