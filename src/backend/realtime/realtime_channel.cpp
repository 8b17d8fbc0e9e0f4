/*
 * Runs the join, retry and leave cycle of one channel on the shared socket. A join first waits for
 * a bearer token, then sends phx_join; the reply is checked against the bindings before the
 * channel counts as joined, and changes are passed on only after that. wanted_ records whether the
 * caller still wants the channel, state_ how far it has got. joinAttempt_ outdates token waits
 * still under way, while joinRef_ ties server frames to the current join. The client must report
 * socket openings and closings, as these start and reset the cycle.
 */
#include "backend/realtime/realtime_channel.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "core/log.h"

#include <QJsonArray>

namespace vantorel::backend {

namespace {
constexpr int kJoinTimeoutMs = 10000;
constexpr int kRejoinDelaysMs[] = {1000, 2000, 5000, 10000};
} // namespace

RealtimeChannel::RealtimeChannel(RealtimeClient& client, QString topic, QList<PostgresChangesBinding> bindings)
    : QObject(&client), client_(client), topic_(std::move(topic)), bindings_(std::move(bindings))
{
    joinTimeout_.setSingleShot(true);
    joinTimeout_.setInterval(kJoinTimeoutMs);
    // The timer starts when phx_join is sent, so the wait for a token doesn't count towards the
    // limit.
    connect(&joinTimeout_, &QTimer::timeout, this, [this] { fail(QStringLiteral("TIMED_OUT: the join was not answered"), true); });
    rejoin_.setSingleShot(true);
    // With the socket down nothing is joined here; socketOpened() does it once the connection is
    // back.
    connect(&rejoin_, &QTimer::timeout, this, [this] {
        if (wanted_ && client_.isConnected())
            join();
    });
}

RealtimeChannel::~RealtimeChannel() = default;

void RealtimeChannel::subscribe()
{
    if (wanted_)
        return;
    wanted_ = true;
    client_.ensureConnected();
    // With the socket still connecting, the join is left to socketOpened().
    if (client_.isConnected())
        join();
}

void RealtimeChannel::unsubscribe()
{
    // Joining counts as open too: the server may already have taken the join, so a leave is sent
    // for it.
    const bool wasOpen = state_ != State::Closed;
    wanted_ = false;
    state_ = State::Closed;
    // Outdates a join still waiting for its token, so that it can't be sent after the leave.
    ++joinAttempt_;
    joinTimeout_.stop();
    rejoin_.stop();
    if (wasOpen)
        client_.send({topic_, QStringLiteral("phx_leave"), {}, client_.nextRef(), joinRef_});
    client_.channelGone(this);
    // Deletion waits for the event loop because this may be called from a slot of one of the
    // channel's own signals.
    deleteLater();
}

void RealtimeChannel::socketOpened()
{
    if (!wanted_)
        return;
    rejoin_.stop();
    join();
}

void RealtimeChannel::socketClosed()
{
    // wanted_ and bindings_ stay as they are, so socketOpened() can join again. Both timers stop
    // because a retry is pointless without a socket.
    state_ = State::Closed;
    ++joinAttempt_;
    joinTimeout_.stop();
    rejoin_.stop();
}

void RealtimeChannel::join()
{
    state_ = State::Joining;
    joinRef_.clear(); // until the join is sent, no reply is its answer
    joinWithBearer(QPointer<RealtimeChannel>(this), ++joinAttempt_);
}

// Static and given a QPointer because the channel may be deleted while the token is awaited; after
// the co_await it has to be checked before use. The backend reference is taken before the wait for
// the same reason.
QCoro::Task<> RealtimeChannel::joinWithBearer(QPointer<RealtimeChannel> channel, int attempt)
{
    BackendClient& backend = channel->client_.backend();
    std::optional<Secret> token;
    try {
        token = co_await backend.bearer();
    } catch (const std::exception& e) {
        // A failure of an outdated attempt is dropped, or it would close a newer join.
        if (channel && channel->joinAttempt_ == attempt)
            channel->fail(QString::fromUtf8(e.what()), true);
    }
    if (channel && token)
        channel->sendJoin(*token, attempt);
}

void RealtimeChannel::sendJoin(const Secret& token, int attempt)
{
    // The wait may have outlasted an unsubscribe, a disconnect or a newer join; each of these
    // makes the attempt void.
    if (attempt != joinAttempt_ || !wanted_ || !client_.isConnected())
        return;
    QJsonArray changes;
    for (const PostgresChangesBinding& binding : bindings_)
        changes.append(binding.toJson());
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    // The same number serves as ref and join_ref: the reply repeats it as its ref, and later
    // frames of this channel send it as their join_ref.
    joinRef_ = client_.nextRef();
    client_.send({topic_, QStringLiteral("phx_join"),
                  QJsonObject{{QStringLiteral("config"), config}, {QStringLiteral("access_token"), token.reveal()}}, joinRef_, joinRef_});
    joinTimeout_.start();
}

void RealtimeChannel::pushAccessToken(const Secret& token)
{
    // A channel that is still joining is skipped; its phx_join carries a token of its own.
    if (state_ == State::Joined)
        client_.send({topic_, QStringLiteral("access_token"), QJsonObject{{QStringLiteral("access_token"), token.reveal()}},
                      client_.nextRef(), joinRef_});
}

void RealtimeChannel::handle(const PhoenixMessage& message)
{
    const QString& event = message.event;
    if (event == QLatin1String("phx_reply")) {
        // After a timeout the state is Closed, so a late reply to that join is ignored.
        if (state_ == State::Joining && message.ref == joinRef_)
            joinReplied(message.payload);
        return; // replies to leaves and older joins
    }
    // Closes and errors that name an earlier join are about a channel that no longer exists.
    const bool ours = message.ref.isEmpty() || message.ref == joinRef_;
    if (event == QLatin1String("phx_close")) {
        if (ours && wanted_)
            fail(QStringLiteral("CLOSED: the server closed the channel"), true);
    } else if (event == QLatin1String("phx_error")) {
        if (ours && wanted_)
            fail(QStringLiteral("CHANNEL_ERROR: the channel failed on the server"), true);
    } else if (event == QLatin1String("system")) {
        const QString status = message.payload.value(QStringLiteral("status")).toString();
        const QString extension = message.payload.value(QStringLiteral("extension")).toString();
        // For a channel with bindings, this message and not the join reply announces the
        // subscription.
        if (status == QLatin1String("ok") && extension == QLatin1String("postgres_changes") && state_ == State::Joined)
            emit subscribed();
        else if (status == QLatin1String("error"))
            emit failed(message.payload.value(QStringLiteral("message")).toString()); // a phx_close follows where it ends the channel
    } else if (event == QLatin1String("postgres_changes")) {
        if (state_ == State::Joined)
            routeChange(message.payload);
    }
}

void RealtimeChannel::joinReplied(const QJsonObject& payload)
{
    joinTimeout_.stop();
    const QJsonObject response = payload.value(QStringLiteral("response")).toObject();
    if (payload.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
        const QString reason = response.value(QStringLiteral("reason")).toString();
        fail(QStringLiteral("CHANNEL_ERROR: ") + (reason.isEmpty() ? QStringLiteral("the join was refused") : reason), true);
        return;
    }
    const QJsonArray echoed = response.value(QStringLiteral("postgres_changes")).toArray();
    // The echo must match in number and order, since serverIds_ pairs with bindings_ by index. A
    // channel without bindings accepts whatever is echoed.
    bool same = echoed.size() == bindings_.size() || (bindings_.isEmpty());
    for (qsizetype i = 0; same && i < bindings_.size(); ++i)
        same = bindings_[i].sameAs(echoed[i].toObject());
    if (!same) {
        const QString leaveRef = joinRef_;
        wanted_ = false; // retrying would meet the same answer
        state_ = State::Closed;
        client_.send({topic_, QStringLiteral("phx_leave"), {}, client_.nextRef(), leaveRef});
        emit failed(QStringLiteral("CHANNEL_ERROR: mismatch between server and client bindings for postgres changes"));
        return;
    }
    serverIds_.clear();
    for (const QJsonValue& entry : echoed)
        serverIds_.append(entry.toObject().value(QStringLiteral("id")).toInteger());
    state_ = State::Joined;
    // A successful join starts the next series of retries at the shortest delay again.
    rejoinStep_ = 0;
    if (bindings_.isEmpty())
        emit subscribed();
}

// Closes the channel locally, reports the reason and may schedule another join. No leave is sent.
void RealtimeChannel::fail(const QString& message, bool retry)
{
    joinTimeout_.stop();
    state_ = State::Closed;
    ++joinAttempt_;
    vlog::warn("[RealtimeChannel] ", topic_, ": ", message);
    emit failed(message);
    // wanted_ is read after the signal, so a slot that unsubscribes on failure also prevents the
    // retry.
    if (retry && wanted_) {
        // Steps 0 to 3 give 1000, 2000, 5000 and 10000 ms; from step 4 on the index is held at 3,
        // so the delay stays at 10000 ms.
        const int step = std::min<int>(rejoinStep_++, int(std::size(kRejoinDelaysMs)) - 1);
        rejoin_.start(kRejoinDelaysMs[step]);
    }
}

// Emits one signal per change, however many bindings it matches. With serverIds_ {7, 9} and ids
// [9], only index 1 is appended, provided that binding's event is "*" or equals the change's type.
// A change that matches nothing is dropped.
void RealtimeChannel::routeChange(const QJsonObject& payload)
{
    const QJsonArray ids = payload.value(QStringLiteral("ids")).toArray();
    PostgresChange change = PostgresChange::fromData(payload.value(QStringLiteral("data")).toObject());
    for (qsizetype i = 0; i < bindings_.size() && i < serverIds_.size(); ++i) {
        const QString& event = bindings_[i].event;
        if (event != QLatin1String("*") && event.compare(change.eventType, Qt::CaseInsensitive) != 0)
            continue;
        for (const QJsonValue& id : ids) {
            if (id.toInteger() == serverIds_[i]) {
                change.bindings.append(int(i));
                break;
            }
        }
    }
    if (!change.bindings.isEmpty())
        emit changeReceived(change);
}

} // namespace vantorel::backend
