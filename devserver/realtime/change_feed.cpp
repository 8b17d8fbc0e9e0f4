#include "devserver/realtime/change_feed.h"

#include "core/log.h"

#include <libpq-fe.h>

#include <algorithm>

namespace vantorel::devserver {

namespace {
const char* const kChannel = "realtime_changes";
// How many handed-on ids are remembered above the floor before it rises.
constexpr qsizetype kRemembered = 20000;
} // namespace

ChangeFeed::ChangeFeed(QString conninfo, std::function<void(qint64)> onChange, QObject* parent)
    : QObject(parent), conninfo_(std::move(conninfo)), onChange_(std::move(onChange))
{
    retry_.setSingleShot(true);
    retry_.setInterval(1000);
    connect(&retry_, &QTimer::timeout, this, [this] {
        try {
            start();
        } catch (const std::exception& e) {
            vlog::warn("[Realtime] change feed could not reconnect: ", e.what());
            retry_.start();
        }
    });
}

ChangeFeed::~ChangeFeed() = default;

void ChangeFeed::start()
{
    if (connection_)
        return;
    auto connection = std::make_unique<PgConnection>(conninfo_);
    connection->exec(QStringLiteral("LISTEN %1").arg(QLatin1String(kChannel)));
    // Listening from here on; what the log holds beyond the floor was missed.
    QList<qint64> missed;
    if (!floor_) {
        floor_ = connection->exec(QStringLiteral("SELECT coalesce(max(id), 0) FROM realtime.changes")).text(0, 0).toLongLong();
    } else {
        const PgResult r = connection->exec(QStringLiteral("SELECT id FROM realtime.changes WHERE id > $1 ORDER BY id"),
                                            {QString::number(*floor_)});
        for (int row = 0; row < r.rows(); ++row)
            missed.append(r.text(row, 0).toLongLong());
    }
    connection_ = std::move(connection);
    notifier_ = std::make_unique<QSocketNotifier>(connection_->socket(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ChangeFeed::readNotifications);
    for (qint64 id : missed)
        handOn(id);
    readNotifications(); // anything that arrived with the LISTEN reply
}

void ChangeFeed::handOn(qint64 id)
{
    if (id <= *floor_ || handed_.contains(id))
        return;
    handed_.insert(id);
    if (handed_.size() > kRemembered) {
        // The oldest half is settled: the floor rises past it.
        QList<qint64> ids(handed_.begin(), handed_.end());
        std::sort(ids.begin(), ids.end());
        floor_ = ids[kRemembered / 2];
        for (qsizetype i = 0; i <= kRemembered / 2; ++i)
            handed_.remove(ids[i]);
    }
    onChange_(id);
}

void ChangeFeed::readNotifications()
{
    if (!connection_)
        return;
    PGconn* raw = connection_->raw();
    if (PQconsumeInput(raw) == 0) {
        vlog::warn("[Realtime] change feed connection lost: ", QString::fromUtf8(PQerrorMessage(raw)).trimmed());
        dropConnection();
        retry_.start();
        return;
    }
    QList<qint64> ids;
    while (PGnotify* notice = PQnotifies(raw)) {
        if (qstrcmp(notice->relname, kChannel) == 0) {
            bool ok = false;
            const qint64 id = QByteArray(notice->extra).toLongLong(&ok);
            if (ok)
                ids.append(id);
        }
        PQfreemem(notice);
    }
    // Handing on may take a while (SQL per subscriber); the list is read first
    // so that a callback that ends the feed cannot leave a freed connection behind.
    for (qint64 id : ids)
        handOn(id);
}

void ChangeFeed::dropConnection()
{
    notifier_.reset();
    connection_.reset();
}

} // namespace vantorel::devserver
