/*
 * Keeps one WebSocket open for all channels and passes frames between it and them. The first
 * subscribe opens the socket through ensureConnected(); opened() and closed() tell the channels,
 * which then join or reset themselves. Incoming text is decoded in received() and handed to
 * channels by topic. wanted_ decides whether a lost socket is reopened, with growing delays, and
 * it is cleared once no channel is left. A heartbeat detects connections that have died without
 * closing.
 */
#include "backend/realtime/realtime_client.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_channel.h"
#include "backend/rest/filter_encoding.h"
#include "core/log.h"

#include <QNetworkRequest>

namespace vantorel::backend {

namespace {
constexpr int kHeartbeatMs = 25000;
constexpr int kReconnectDelaysMs[] = {1000, 2000, 5000, 10000};
} // namespace

RealtimeClient::RealtimeClient(BackendClient& backend, QObject* parent) : QObject(parent), backend_(backend)
{
    connect(&socket_, &QWebSocket::connected, this, &RealtimeClient::opened);
    // stateChanged also covers an open that never connected (no disconnected signal then).
    connect(&socket_, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            closed();
    });
    connect(&socket_, &QWebSocket::textMessageReceived, this, &RealtimeClient::received);
    heartbeat_.setInterval(kHeartbeatMs);
    connect(&heartbeat_, &QTimer::timeout, this, &RealtimeClient::heartbeat);
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, &RealtimeClient::ensureConnected);
    connect(&backend_, &BackendClient::accessTokenChanged, this, &RealtimeClient::pushAccessToken);
}

RealtimeClient::~RealtimeClient()
{
    wanted_ = false;
    // Disconnected first because abort() changes the socket's state, which would otherwise call
    // closed() on a half-destroyed client.
    socket_.disconnect(this);
    socket_.abort();
}

QUrl RealtimeClient::socketUrl() const
{
    QUrl url = backend_.urlFor(QStringLiteral("/realtime/v1/websocket"),
                               "apikey=" + rest::percentEncode(backend_.anonKey().reveal()) + "&vsn=1.0.0");
    // The backend's URL is an HTTP one; https maps to wss and any other scheme to ws.
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url;
}

bool RealtimeClient::isConnected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

RealtimeChannel* RealtimeClient::channel(const QString& name, const QList<PostgresChangesBinding>& bindings)
{
    // The client is the QObject parent, so it deletes channels that were never unsubscribed.
    auto* channel = new RealtimeChannel(*this, QStringLiteral("realtime:") + name, bindings);
    channels_.append(channel);
    return channel;
}

TableStream RealtimeClient::stream(const QString& table, TableStreamOptions options) { return TableStream(*this, table, std::move(options)); }

// One counter serves all channels and the heartbeat, so a ref isn't repeated between them.
QString RealtimeClient::nextRef() { return QString::number(++ref_); }

bool RealtimeClient::send(const PhoenixMessage& message)
{
    // Frames aren't queued while the socket is down: the message is dropped and false returned.
    if (!isConnected())
        return false;
    socket_.sendTextMessage(QString::fromUtf8(message.encode()));
    return true;
}

void RealtimeClient::ensureConnected()
{
    wanted_ = true;
    // A pending reconnect is left to run its delay, so a new subscribe doesn't cut the wait short.
    // When the timer itself calls this, it is no longer active and the socket opens.
    if (socket_.state() != QAbstractSocket::UnconnectedState || reconnect_.isActive())
        return;
    QNetworkRequest request(socketUrl());
    request.setRawHeader("apikey", backend_.anonKey().reveal().toUtf8());
    // Of the shared headers only X-Client-Info is passed on; apikey is set above.
    for (const auto& [key, value] : backend_.headersFor(backend_.anonKey()))
        if (key == "X-Client-Info")
            request.setRawHeader(key, value);
    socket_.open(request);
}

void RealtimeClient::channelGone(RealtimeChannel* channel)
{
    channels_.removeAll(channel);
    // Later, so that a stream replaced by another in the same turn keeps the socket.
    QTimer::singleShot(0, this, &RealtimeClient::closeIfUnused);
}

void RealtimeClient::closeIfUnused()
{
    // Channels deleted without unsubscribe() leave null pointers behind, which would keep the list
    // from looking empty.
    channels_.removeAll(nullptr);
    if (!channels_.isEmpty())
        return;
    // Cleared before the close, or closed() would schedule a reconnect.
    wanted_ = false;
    reconnect_.stop();
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.close();
}

void RealtimeClient::opened()
{
    // Each successful open makes the delays start again at 1000 ms.
    reconnectAttempt_ = 0;
    pendingHeartbeat_.clear();
    heartbeat_.start();
    emit connected();
    // The loop runs over a copy because slots called on the way may add or remove channels; the
    // QPointer check skips those deleted meanwhile.
    const QList<QPointer<RealtimeChannel>> channels = channels_;
    for (const auto& channel : channels)
        if (channel)
            channel->socketOpened();
}

void RealtimeClient::closed()
{
    heartbeat_.stop();
    pendingHeartbeat_.clear();
    const QList<QPointer<RealtimeChannel>> channels = channels_;
    for (const auto& channel : channels)
        if (channel)
            channel->socketClosed();
    // Emitted after the channels are reset, so slots see them as Closed.
    emit disconnected();
    if (wanted_ && !reconnect_.isActive()) {
        // Attempts 0 to 3 wait 1000, 2000, 5000 and 10000 ms; later ones stay at 10000 ms.
        const int step = std::min<int>(reconnectAttempt_++, int(std::size(kReconnectDelaysMs)) - 1);
        vlog::info("[RealtimeClient] socket closed; reconnecting in ", kReconnectDelaysMs[step], " ms");
        reconnect_.start(kReconnectDelaysMs[step]);
    }
}

void RealtimeClient::received(const QString& text)
{
    const std::optional<PhoenixMessage> message = PhoenixMessage::decode(text.toUtf8());
    if (!message)
        return;
    // The "phoenix" topic belongs to the connection itself, so its frames stop here and reach no
    // channel.
    if (message->topic == QLatin1String("phoenix")) {
        if (message->event == QLatin1String("phx_reply") && message->ref == pendingHeartbeat_)
            pendingHeartbeat_.clear();
        return;
    }
    const QList<QPointer<RealtimeChannel>> channels = channels_;
    // Several channels may share a topic; each of them gets the frame and uses the refs to tell
    // whether it concerns its own join.
    for (const auto& channel : channels)
        if (channel && channel->topic() == message->topic)
            channel->handle(*message);
}

void RealtimeClient::heartbeat()
{
    // A heartbeat has one interval, 25 s, to be answered. If its ref is still pending at the next
    // tick, the connection counts as dead.
    if (!pendingHeartbeat_.isEmpty()) {
        vlog::warn("[RealtimeClient] heartbeat unanswered; dropping the socket");
        socket_.abort(); // closed() reconnects
        return;
    }
    pendingHeartbeat_ = nextRef();
    send({QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, pendingHeartbeat_, {}});
}

void RealtimeClient::pushAccessToken()
{
    // With no access token, as after a sign-out, joined channels are given the anon key instead.
    const Secret token = backend_.accessToken().isEmpty() ? backend_.anonKey() : backend_.accessToken();
    const QList<QPointer<RealtimeChannel>> channels = channels_;
    for (const auto& channel : channels)
        if (channel)
            channel->pushAccessToken(token);
}

} // namespace vantorel::backend
