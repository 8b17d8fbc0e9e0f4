#pragma once

#include "core/async/completion.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <chrono>

class QLocalSocket;

namespace vantorel::platform {

// Waits for the first complete line on a socket (without its "\n"). Fails with
// vantorel::Error when the peer closes the connection first or the time runs
// out. Lives in the awaiting coroutine's frame; its connections end with it.
class SocketLineReader {
public:
    SocketLineReader(QLocalSocket* socket, std::chrono::milliseconds timeout);

    async::Completion<QByteArray> line() const { return line_; }

private:
    void take();

    QLocalSocket* socket_;
    QObject context_;
    QTimer timer_;
    QByteArray buffer_;
    async::Completion<QByteArray> line_;
};

} // namespace vantorel::platform
