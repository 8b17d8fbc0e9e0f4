#pragma once

#include "devserver/pg_connection.h"
#include "devserver/realtime/joined_channel.h"
#include "devserver/realtime/table_shape.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace vantorel::devserver {

struct CapturedChange;
class RealtimeSocket;

// A joined channel as it stood when a change's notice came. The socket is only
// carried along: it is looked at again on the service's thread alone.
struct Subscriber {
    QPointer<RealtimeSocket> socket;
    JoinedChannel channel;
};

// One frame to send: the payload was made for the channel's caller as it was.
struct ChangeFrame {
    QPointer<RealtimeSocket> socket;
    QString topic;
    RequestContext context;
    QJsonObject payload;
};

// Reads changes and decides who may have them on a connection and a thread of
// its own, so that requests (the REST insert that made the change among them)
// are answered without waiting for delivery. Changes are worked through one at
// a time in the order they come; the frames of each are handed to `send` on
// the thread of `receiver`.
class ChangeWorker : public QObject {
    Q_OBJECT
public:
    using Send = std::function<void(QList<ChangeFrame>)>;
    ChangeWorker(QString conninfo, QObject* receiver, Send send);
    ~ChangeWorker() override;

    // Called on the worker's thread (queued to it).
    void deliver(qint64 changeId, const QList<Subscriber>& subscribers);

private:
    QList<ChangeFrame> framesOf(qint64 changeId, const QList<Subscriber>& subscribers);
    // The table's shape, read again only when the change's stamp differs from the cached one's.
    const TableShape& shapeOf(const CapturedChange& change);
    PgConnection& sql();

    QString conninfo_;
    QPointer<QObject> receiver_;
    Send send_;
    std::unique_ptr<PgConnection> sql_;
    struct CachedShape {
        QString stamp;
        TableShape shape;
    };
    QHash<QString, CachedShape> shapes_; // by schema and table
};

} // namespace vantorel::devserver
