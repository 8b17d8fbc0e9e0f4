#pragma once

#include "devserver/pg_connection.h"

#include <QObject>
#include <QSet>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::devserver {

// Listens for the ids that the capture trigger notifies on 'realtime_changes',
// on a connection of its own, and hands each one on in the order of commit.
// A lost connection is opened again, and then every change of the log that
// was not handed on yet (those committed while it was away, and those whose
// notice was lost with it) is handed on in the order of its id.
class ChangeFeed : public QObject {
    Q_OBJECT
public:
    ChangeFeed(QString conninfo, std::function<void(qint64 id)> onChange, QObject* parent = nullptr);
    ~ChangeFeed() override;

    // Opens the connection and LISTENs, once. Throws PgError.
    void start();
    bool isListening() const { return connection_ != nullptr; }

private:
    void readNotifications();
    void dropConnection();
    void handOn(qint64 id);

    QString conninfo_;
    std::function<void(qint64)> onChange_;
    std::unique_ptr<PgConnection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
    // Every change up to floor_ was handed on or is older than the feed; of the
    // later ones, handed_ holds those handed on (ids are taken before commit,
    // so they can arrive out of order).
    std::optional<qint64> floor_;
    QSet<qint64> handed_;
};

} // namespace vantorel::devserver
