/*
 * Drives one client's WebSocket: receive decodes each text message, answers heartbeats itself and
 * turns joins, leaves and token updates into changes of the channel map. A join builds its channel
 * in full (caller's context, token, bindings) before storing it under its topic, and sendChange
 * serves only topics found there. What goes out passes through push, which takes the join
 * reference from the same map, so the order of storing or erasing a channel and sending about it
 * matters. The two catalog caches hold answers for one operation: join empties both, a token
 * update that changes the role empties the table shapes.
 */
#include "devserver/realtime/realtime_socket.h"

#include "core/json.h"
#include "core/log.h"
#include "devserver/dev_server.h"
#include "devserver/realtime/change_delivery.h"
#include "devserver/realtime/channel_token.h"
#include "devserver/realtime/realtime_service.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantorel::devserver {

namespace {
// A topic can be joined when at least one character follows this prefix: "realtime:room" passes,
// "realtime:" alone is refused.
const QString kPrefix = QStringLiteral("realtime:");

// The payload of a "system" event. The channel field takes the subTopic of the channel, while the
// frame around it carries the full topic.
QJsonObject systemMessage(const QString& extension, bool ok, const QString& message, const QString& channel)
{
    return QJsonObject{{QStringLiteral("extension"), extension},
                       {QStringLiteral("status"), ok ? QStringLiteral("ok") : QStringLiteral("error")},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("channel"), channel}};
}
} // namespace

// Takes ownership of the socket and starts the idle countdown at once, so a client that connects
// and stays silent is closed too. The timeout is read from the service here; a later
// setIdleTimeout does not reach this socket.
RealtimeSocket::RealtimeSocket(RealtimeService& service, std::unique_ptr<QWebSocket> socket, Secret apiKey, FrameVersion version,
                               QObject* parent)
    : QObject(parent), service_(service), socket_(std::move(socket)), apiKey_(std::move(apiKey)), version_(version)
{
    // A larger frame or message closes the socket (1009) before it is buffered.
    socket_->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    // A message can be split over several frames, so the frame limit alone would not bound it.
    // Both limits are 1024 * 1024 = 1048576 bytes.
    socket_->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &RealtimeSocket::receive);
    // One signal passed on as another: this object does not delete itself but leaves that to
    // whoever listens to finished.
    connect(socket_.get(), &QWebSocket::disconnected, this, &RealtimeSocket::finished);
    idle_.setSingleShot(true);
    idle_.setInterval(service_.idleTimeout());
    connect(&idle_, &QTimer::timeout, this, [this] {
        vlog::info("[Realtime] closing a socket silent for ", idle_.interval(), " ms");
        socket_->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("heartbeat timeout"));
    });
    idle_.start();
}

RealtimeSocket::~RealtimeSocket()
{
    // Members are destroyed after this body, the channels and the timer before the socket. Closing
    // the QWebSocket can still emit signals, which would then reach an object whose members are
    // gone.
    socket_->disconnect(this);
}

void RealtimeSocket::abort() { socket_->abort(); }

// A topic that is not in the map leaves joinRef at its default. That is the case for heartbeat
// replies, refused first joins, and whatever is sent after a channel was erased. Messages the
// server starts itself have a null ref unless the caller gives one.
void RealtimeSocket::push(const QString& topic, const QString& event, const QJsonObject& payload, const QJsonValue& ref)
{
    RealtimeFrame frame;
    // 2.0.0 frames name the join of the channel they belong to.
    if (const auto channel = channels_.constFind(topic); channel != channels_.constEnd())
        frame.joinRef = channel->joinRef;
    frame.ref = ref;
    frame.topic = topic;
    frame.event = event;
    frame.payload = payload;
    socket_->sendTextMessage(encodeFrame(frame, version_));
}

// Hands the client's own ref back, by which it pairs the answer with its request.
void RealtimeSocket::reply(const QString& topic, const QJsonValue& ref, const QString& status, const QJsonObject& response)
{
    push(topic, QStringLiteral("phx_reply"), QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("response"), response}}, ref);
}

// Frames come back from another thread, so the channel may have been left or refused in the
// meantime; its change is then dropped.
void RealtimeSocket::sendChange(const QString& topic, const QJsonObject& payload)
{
    if (channels_.contains(topic))
        push(topic, QStringLiteral("postgres_changes"), payload);
}

// The order of the tests matters: heartbeats and joins come before the channel lookup because
// neither needs a joined channel. Any other event on an unknown topic is answered with an error,
// while an unhandled event on a joined channel gets no answer.
void RealtimeSocket::receive(const QString& text)
{
    // Any text message restarts the countdown, not just a heartbeat, and even one that fails to
    // decode below.
    idle_.start();
    RealtimeFrame frame;
    try {
        frame = decodeFrame(text, version_);
    } catch (const Error& e) {
        vlog::warn("[Realtime] ignoring a frame: ", e.message());
        return;
    }
    const QString& topic = frame.topic;
    const QString& event = frame.event;
    const QJsonObject& payload = frame.payload;
    const QJsonValue& ref = frame.ref;
    const QString& joinRef = frame.joinRef;

    if (topic == QLatin1String("phoenix") && event == QLatin1String("heartbeat")) {
        // Expired channels are closed before the answer, so the client sees their system error and
        // phx_close ahead of the heartbeat's ok.
        closeExpiredChannels();
        reply(topic, ref, QStringLiteral("ok"), {});
        return;
    }
    if (event == QLatin1String("phx_join")) {
        // A join without a join reference is known by its own ref: ref "5" alone gives the channel
        // joinRef "5".
        join(topic, ref, joinRef.isEmpty() ? ref.toString() : joinRef, payload);
        return;
    }
    auto channel = channels_.find(topic);
    if (channel == channels_.end()) {
        reply(topic, ref, QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    if (event == QLatin1String("phx_leave")) {
        // The topic used below belongs to the frame, not to the erased entry, so it stays valid
        // for the reply.
        channels_.erase(channel);
        reply(topic, ref, QStringLiteral("ok"), {});
    } else if (event == QLatin1String("access_token")) {
        // This call may erase the channel, so the iterator must not be used after it.
        updateToken(*channel, payload);
    }
    // broadcast and presence are not served by this server
}

// Fills the binding while checking it and returns the first problem. Plain string tests come
// before catalog queries, so a malformed entry costs no query. After a problem the binding keeps
// the fields read so far, and join still stores it.
QString RealtimeSocket::bindingProblem(const QJsonObject& entry, ChangeBinding& binding, const QString& role)
{
    // Case does not matter to the client: "insert" becomes "INSERT". A missing event becomes an
    // empty string and is refused below.
    binding.event = entry.value(QStringLiteral("event")).toString().toUpper();
    binding.schema = entry.value(QStringLiteral("schema")).toString();
    binding.table = entry.value(QStringLiteral("table")).toString();
    static const QStringList events{QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("*")};
    if (!events.contains(binding.event))
        return QStringLiteral("Invalid postgres_changes binding: event must be INSERT, UPDATE, DELETE or *");
    if (binding.schema.isEmpty())
        return QStringLiteral("Invalid postgres_changes binding: schema is required");
    if (role == QLatin1String("anon") && !anonReadsSchema(binding.schema))
        return QStringLiteral("Unauthorized: the anon role may not read the schema \"%1\"").arg(binding.schema);
    // A missing filter and a null one both mean no filter; an empty string does not and is checked
    // like any other.
    const QJsonValue filter = entry.value(QStringLiteral("filter"));
    if (filter.isUndefined() || filter.isNull())
        return {};
    try {
        // Problems are thrown inside the try so that each gets the same "Error parsing `filter`
        // params" prefix as a parser error.
        if (!filter.isString())
            throw Error(QStringLiteral("filter must be a string"));
        if (binding.table.isEmpty() || binding.table == QLatin1String("*") || binding.schema == QLatin1String("*"))
            throw Error(QStringLiteral("a filter needs a schema and a table"));
        binding.filter = parseChangeFilter(filter.toString());
        // The rights come first: checkFilter is reached only when the role was not denied the
        // column.
        if (const QString denied = filterRightsProblem(binding, role); !denied.isEmpty())
            throw Error(denied);
        checkFilter(service_.sql(), binding.schema, binding.table, *binding.filter);
    } catch (const Error& e) {
        return QStringLiteral("Error parsing `filter` params: ") + e.message();
    }
    return {};
}

// Loads a table's shape the first time its key comes up and then answers from joinShapes_, so ten
// filtered bindings on one table read its catalog entry once.
QString RealtimeSocket::filterRightsProblem(const ChangeBinding& binding, const QString& role)
{
    // Which binding matched tells the subscriber the filter column's value:
    // a column the role may not select must not be filtered on either.
    if (!binding.filter)
        return {};
    const QString key = binding.schema + QLatin1Char('.') + binding.table;
    if (!joinShapes_.contains(key))
        joinShapes_.insert(key, TableShape::load(service_.sql(), binding.schema, binding.table));
    const TableShape& shape = joinShapes_[key];
    // A column the table does not have is not a question of rights and is not denied here; in a
    // join, the filter goes on to checkFilter.
    if (shape.column(binding.filter->column) && !shape.canSelect(role, binding.filter->column))
        return QStringLiteral("permission denied for column \"%1\"").arg(binding.filter->column);
    return {};
}

// True when at least one ordinary or partitioned table of the schema has a column anon may select
// and anon has USAGE on that schema; views do not count. Negative answers are cached as well.
bool RealtimeSocket::anonReadsSchema(const QString& schema)
{
    if (const auto it = anonSchemas_.constFind(schema); it != anonSchemas_.constEnd())
        return *it;
    const PgResult r = service_.sql().exec(QStringLiteral(
        "SELECT EXISTS (SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "               WHERE ($1 = '*' OR n.nspname = $1) AND c.relkind IN ('r', 'p') "
        "                 AND has_schema_privilege('anon', n.oid, 'USAGE') "
        "                 AND has_any_column_privilege('anon', c.oid, 'SELECT'))"),
        {schema});
    const bool reads = r.rows() == 1 && r.text(0, 0) == QLatin1String("t");
    anonSchemas_.insert(schema, reads);
    return reads;
}

// Refuses in two ways. A bad topic or token, or too many bindings or channels, gets an error reply
// and leaves the map untouched, so an earlier join of the topic goes on. A refused binding or
// unavailable capture still joins the channel: the reply is ok, and the system message after it
// carries the error.
void RealtimeSocket::join(const QString& topic, const QJsonValue& ref, const QString& joinRef, const QJsonObject& payload)
{
    if (!topic.startsWith(kPrefix) || topic.size() == kPrefix.size()) {
        reply(topic, ref, QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), QStringLiteral("unmatched topic")}});
        return;
    }
    JoinedChannel channel;
    channel.topic = topic;
    channel.joinRef = joinRef;
    // A missing token, or one that starts with "sb_", is replaced by the key the socket was opened
    // with. In updateToken the same two cases leave the channel as it is.
    QString token = payload.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty() || token.startsWith(QLatin1String("sb_")))
        token = apiKey_.reveal();
    try {
        channel.context = channelContext(service_.server().jwt(), token);
    } catch (const Error& e) {
        reply(topic, ref, QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), e.message()}});
        return;
    }
    // Kept beside the context so that closeExpiredChannels can check the token again later.
    channel.token = Secret(token);

    // Every binding costs catalog reads now and a filter check per change later.
    const QJsonArray requested = payload.value(QStringLiteral("config")).toObject().value(QStringLiteral("postgres_changes")).toArray();
    if (requested.size() > kMaxBindingsPerJoin) {
        reply(topic, ref, QStringLiteral("error"),
              QJsonObject{{QStringLiteral("reason"), QStringLiteral("Too many postgres_changes bindings: at most %1 per join").arg(kMaxBindingsPerJoin)}});
        return;
    }
    // A repeated join replaces its entry and adds none: with 100 channels joined, joining one of
    // them again works, while a new topic is refused.
    if (!channels_.contains(topic) && channels_.size() >= kMaxChannelsPerSocket) {
        reply(topic, ref, QStringLiteral("error"),
              QJsonObject{{QStringLiteral("reason"), QStringLiteral("Too many channels: at most %1 per socket").arg(kMaxChannelsPerSocket)}});
        return;
    }
    QJsonArray echoed;
    QString problem;
    // Catalog answers are kept for the bindings of this join only: grants may change between joins.
    anonSchemas_.clear();
    joinShapes_.clear();
    for (const QJsonValue& value : requested) {
        ChangeBinding binding;
        binding.requested = value.toObject();
        binding.id = bindingId(binding.requested);
        // After the first refusal the join fails anyway: the rest are only echoed.
        if (problem.isEmpty())
            problem = bindingProblem(binding.requested, binding, channel.context.role);
        QJsonObject echo = binding.requested;
        // The client gets its own entry back, in the order it asked, with the id added; an "id" it
        // sent itself is overwritten.
        echo.insert(QStringLiteral("id"), binding.id);
        echoed.append(echo);
        channel.bindings.append(binding);
    }
    // Capture is prepared only when there is a binding to serve and none was refused. The client
    // is told a fixed text, and the details go to the log.
    if (!requested.isEmpty() && problem.isEmpty()) {
        try {
            service_.prepareCapture();
        } catch (const std::exception& e) {
            vlog::warn("[Realtime] change capture is not available: ", e.what());
            problem = QStringLiteral("Subscription error: change capture is not available");
        }
    }
    // One refused binding silences the whole channel: of three bindings with a bad second one,
    // none is listened for.
    channel.listening = !requested.isEmpty() && problem.isEmpty();
    // Stored before anything is sent, because push reads the join reference from the map;
    // otherwise the reply would carry the previous join's reference or none.
    channels_.insert(topic, channel); // a join of a topic already joined replaces it
    reply(topic, ref, QStringLiteral("ok"), QJsonObject{{QStringLiteral("postgres_changes"), echoed}});
    if (!requested.isEmpty())
        push(topic, QStringLiteral("system"),
             systemMessage(QStringLiteral("postgres_changes"), problem.isEmpty(),
                           problem.isEmpty() ? QStringLiteral("Subscribed to PostgreSQL") : problem, channel.subTopic()));
}

// Context and token are replaced together, after the token and the channel's filters have passed;
// a failure closes the channel. The channel parameter refers into channels_ and dangles once
// refuseChannel has erased it, so each refusal returns at once.
void RealtimeSocket::updateToken(JoinedChannel& channel, const QJsonObject& payload)
{
    const QString token = payload.value(QStringLiteral("access_token")).toString();
    if (token.isEmpty() || token.startsWith(QLatin1String("sb_")))
        return;
    RequestContext context;
    try {
        context = channelContext(service_.server().jwt(), token);
    } catch (const Error& e) {
        // A channel must not go on with the rights of a token that was replaced by an invalid one.
        refuseChannel(channel.topic, e.message());
        return;
    }
    // The new role must have the rights the channel's filters need, as a join would.
    if (context.role != channel.context.role) {
        // Shapes left from an earlier join may predate a change of grants, so the tables are read
        // afresh.
        joinShapes_.clear();
        for (const ChangeBinding& binding : std::as_const(channel.bindings)) {
            if (const QString denied = filterRightsProblem(binding, context.role); !denied.isEmpty()) {
                refuseChannel(channel.topic, QStringLiteral("Error parsing `filter` params: ") + denied);
                return;
            }
        }
    }
    channel.context = context;
    channel.token = Secret(token);
}

// The topic is a copy: callers pass a channel's own topic, which the erase below frees.
void RealtimeSocket::refuseChannel(QString topic, const QString& message)
{
    const auto it = channels_.find(topic);
    if (it == channels_.end())
        return;
    // Copied out before the erase. The frames sent afterwards find no channel to take a join
    // reference from, so phx_close carries it as its ref.
    const QString joinRef = it->joinRef;
    const QString subTopic = it->subTopic();
    channels_.erase(it);
    push(topic, QStringLiteral("system"), systemMessage(QStringLiteral("system"), false, message, subTopic));
    push(topic, QStringLiteral("phx_close"), {}, joinRef);
}

// Builds each channel's context again from its stored token and drops the result: only whether it
// throws counts.
void RealtimeSocket::closeExpiredChannels()
{
    // Collected first and refused in a second loop, since refuseChannel erases from the map being
    // walked.
    QList<std::pair<QString, QString>> expired;
    for (const JoinedChannel& channel : std::as_const(channels_)) {
        try {
            channelContext(service_.server().jwt(), channel.token.reveal());
        } catch (const Error& e) {
            // Drops the text up to the first separator: "A: B: C" becomes "B: C".
            expired.append({channel.topic, e.message().section(QStringLiteral(": "), 1)});
        }
    }
    for (const auto& [topic, message] : expired)
        refuseChannel(topic, message);
}

} // namespace vantorel::devserver
