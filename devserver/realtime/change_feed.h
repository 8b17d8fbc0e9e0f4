#pragma once

#include "devserver/pg_connection.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace vantorel::devserver {

// Listens for the ids that the capture trigger notifies on 'realtime_changes',
// on a connection of its own, and hands each one on in the order of commit.
// A lost connection is opened again (changes committed meanwhile are missed).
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

    QString conninfo_;
    std::function<void(qint64)> onChange_;
    std::unique_ptr<PgConnection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
};

} // namespace vantorel::devserver
