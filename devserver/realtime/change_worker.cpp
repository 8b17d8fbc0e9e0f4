/*
 * Takes a change id with the channels that were listening and makes the frames to send. deliver
 * runs framesOf, which loads the change, narrows the channels first by filter and then by
 * visibility, and builds a payload for each one left. The frames then go to the receiver's thread
 * as a queued call. The connection and the cached shapes are kept between changes without a lock,
 * so deliver must stay on one thread.
 */
#include "devserver/realtime/change_worker.h"

#include "core/log.h"
#include "devserver/realtime/change_delivery.h"

#include <QMetaObject>

namespace vantorel::devserver {

ChangeWorker::ChangeWorker(QString conninfo, QObject* receiver, Send send)
    : conninfo_(std::move(conninfo)), receiver_(receiver), send_(std::move(send))
{
}

ChangeWorker::~ChangeWorker() = default;

PgConnection& ChangeWorker::sql()
{
    if (sql_ && !sql_->isOk())
        sql_.reset();
    // Opened at first use, so on the thread that runs deliver and not in the constructor.
    if (!sql_)
        sql_ = std::make_unique<PgConnection>(conninfo_);
    return *sql_;
}

const TableShape& ChangeWorker::shapeOf(const CapturedChange& change)
{
    const QString key = change.schema + QLatin1Char('.') + change.table;
    auto it = shapes_.find(key);
    // An empty stamp cannot show that the cached shape is current, so the table is then read every
    // time.
    if (it == shapes_.end() || it->stamp != change.shapeStamp || change.shapeStamp.isEmpty())
        it = shapes_.insert(key, {change.shapeStamp, TableShape::load(sql(), change.schema, change.table)});
    return it->shape;
}

void ChangeWorker::deliver(qint64 changeId, const QList<Subscriber>& subscribers)
{
    QList<ChangeFrame> frames;
    try {
        try {
            frames = framesOf(changeId, subscribers);
        } catch (const PgConnectionLost&) {
            // The server came back since the last change: once more on a new connection.
            sql_.reset();
            // Nothing has been handed over before framesOf returns, so running it again cannot
            // send a frame twice. A second loss ends in the outer catch.
            frames = framesOf(changeId, subscribers);
        }
    } catch (const std::exception& e) {
        vlog::warn("[Realtime] change ", changeId, " was not delivered: ", e.what());
    }
    if (frames.isEmpty() || !receiver_)
        return;
    // The call holds copies of what it needs and does not refer to the worker.
    QMetaObject::invokeMethod(
        receiver_, [send = send_, frames = std::move(frames)] { send(frames); }, Qt::QueuedConnection);
}

QList<ChangeFrame> ChangeWorker::framesOf(qint64 changeId, const QList<Subscriber>& subscribers)
{
    std::optional<CapturedChange> change = CapturedChange::load(sql(), changeId);
    if (!change)
        return {};
    const TableShape& shape = shapeOf(*change);
    // The delivery keeps references to the connection and the shape, so neither sql() nor
    // shapeOf() may replace them while it is in use. The shape is looked up first because the
    // change is moved from here.
    ChangeDelivery delivery(sql(), std::move(*change), shape);
    QList<const JoinedChannel*> channels;
    for (const Subscriber& subscriber : subscribers)
        channels.append(&subscriber.channel);
    delivery.evaluateFilters(channels);

    struct Candidate {
        const Subscriber* subscriber;
        QList<qint64> ids;
    };
    QList<Candidate> candidates;
    QList<const JoinedChannel*> matching;
    for (const Subscriber& subscriber : subscribers) {
        QList<qint64> ids = delivery.matchingIds(subscriber.channel);
        if (ids.isEmpty())
            continue;
        candidates.append({&subscriber, std::move(ids)});
        matching.append(&subscriber.channel);
    }
    if (candidates.isEmpty())
        return {};
    // Every caller's check and the superseded check in one round trip.
    delivery.checkVisibility(matching);
    QList<const Candidate*> allowed;
    // The pointers taken here stay valid because candidates no longer grows.
    for (const Candidate& candidate : std::as_const(candidates))
        if (delivery.allowed(candidate.subscriber->channel))
            allowed.append(&candidate);
    if (allowed.isEmpty() || delivery.superseded())
        return {};
    QList<ChangeFrame> frames;
    for (const Candidate* candidate : std::as_const(allowed)) {
        const JoinedChannel& channel = candidate->subscriber->channel;
        frames.append({candidate->subscriber->socket, channel.topic, channel.context, delivery.payload(channel, candidate->ids)});
    }
    return frames;
}

} // namespace vantorel::devserver
