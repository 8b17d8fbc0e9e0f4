#pragma once

#include "devserver/dev_service.h"
#include "devserver/pg_connection.h"
#include "devserver/realtime/table_shape.h"

#include <QHash>

#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <memory>

namespace vantorel::devserver {

class ChangeFeed;
class ChangeWorker;
struct ChangeFrame;
class DevServer;
class RealtimeSocket;

// /realtime/v1/websocket: Phoenix v1 sockets (query apikey, vsn=1.0.0) whose
// channels receive the changes of the tables in the publication
// supabase_realtime. Changes are captured by the trigger of platform/0005;
// this service attaches it to the published tables whenever a channel
// subscribes, listens for the change ids and delivers each change to every
// channel whose binding matches and whose caller may select the row. Reading
// a change and the callers' checks run on a thread of their own (ChangeWorker):
// this thread only hands each notice on with the channels joined at that
// moment, and sends the frames that come back.
//
// Deletes: the filter is evaluated on the old row (the whole row with replica
// identity full, else the primary key only, so a filter on another column
// never matches), and with row security on, the event carries only the
// primary key, as does the old row of any update.
class RealtimeService : public QObject, public DevService {
    Q_OBJECT
public:
    explicit RealtimeService(DevServer& server);
    ~RealtimeService() override;

    DevServer& server() { return server_; }

    // The service's own connection (catalog reads and filter checks of joins, pruning).
    PgConnection& sql();
    // Attaches capture to every published table and listens for changes. Throws PgError.
    void prepareCapture();

    // How long a socket may stay silent before it is closed (default 60 s).
    int idleTimeout() const { return idleTimeoutMs_; }
    void setIdleTimeout(int milliseconds) { idleTimeoutMs_ = milliseconds; }

    // Open sockets; and, for tests of reconnecting, ending them all as a lost network would.
    int connectionCount() const { return int(sockets_.size()); }
    void dropConnections();

private:
    void acceptPending();
    void deliver(qint64 changeId);
    void send(const QList<ChangeFrame>& frames);
    void prune();

    DevServer& server_;
    std::unique_ptr<PgConnection> sql_;
    std::unique_ptr<ChangeFeed> feed_;
    QList<RealtimeSocket*> sockets_;
    QThread workerThread_;
    ChangeWorker* worker_ = nullptr; // lives on workerThread_
    QTimer pruning_;
    int idleTimeoutMs_ = 60000;
};

} // namespace vantorel::devserver
