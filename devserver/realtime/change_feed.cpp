#include "devserver/realtime/change_feed.h"

#include "core/log.h"

#include <libpq-fe.h>

namespace vantorel::devserver {

namespace {
const char* const kChannel = "realtime_changes";
}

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
    connection_ = std::move(connection);
    notifier_ = std::make_unique<QSocketNotifier>(connection_->socket(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ChangeFeed::readNotifications);
    readNotifications(); // anything that arrived with the LISTEN reply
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
        onChange_(id);
}

void ChangeFeed::dropConnection()
{
    notifier_.reset();
    connection_.reset();
}

} // namespace vantorel::devserver
