#include "platform/window_channel/socket_connect.h"

#include "core/async/completion.h"

#include <QLocalSocket>
#include <QTimer>

namespace vantorel::platform {

namespace {

// Lives in the awaiting coroutine's frame; settling the result resumes that
// coroutine, which may end it, so nothing of it is touched afterwards.
struct ConnectWaiter {
    ConnectWaiter(QLocalSocket* socket, std::chrono::milliseconds timeout)
    {
        QObject::connect(socket, &QLocalSocket::connected, &context, [done = done]() mutable { done.setValue(true); });
        QObject::connect(socket, &QLocalSocket::errorOccurred, &context,
                         [done = done](QLocalSocket::LocalSocketError) mutable { done.setValue(false); });
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &context, [done = done]() mutable { done.setValue(false); });
        timer.start(timeout);
    }

    QObject context;
    QTimer timer;
    async::Completion<bool> done;
};

} // namespace

QCoro::Task<bool> connectSocket(QLocalSocket* socket, QString name, std::chrono::milliseconds timeout)
{
    socket->connectToServer(name);
    if (socket->state() == QLocalSocket::ConnectedState)
        co_return true;
    if (socket->state() == QLocalSocket::UnconnectedState)
        co_return false;
    ConnectWaiter waiter(socket, timeout);
    const bool connected = co_await waiter.done;
    co_return connected;
}

} // namespace vantorel::platform
