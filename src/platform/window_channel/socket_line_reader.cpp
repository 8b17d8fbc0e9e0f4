/*
 * Gathers bytes from a socket until the first newline and settles one completion with the text, a
 * closed-connection error or a timeout. The constructor connects the signals, then looks at once
 * for data already there; the timer starts only if that look did not finish the line.
 */
#include "platform/window_channel/socket_line_reader.h"

#include "core/error.h"

#include <QLocalSocket>

namespace vantorel::platform {

SocketLineReader::SocketLineReader(QLocalSocket* socket, std::chrono::milliseconds timeout) : socket_(socket)
{
    QObject::connect(socket_, &QLocalSocket::readyRead, &context_, [this] { take(); });
    // Settling the line resumes the reader's coroutine, which may end and take
    // this object with it: nothing of it is touched afterwards.
    QObject::connect(socket_, &QLocalSocket::disconnected, &context_, [this, line = line_]() mutable {
        // Bytes left in the socket are read before the close is reported, so a complete last line
        // is set ahead of the error.
        take();
        line.setError(std::make_exception_ptr(Error(QStringLiteral("The window closed the connection"),
                                                     QStringLiteral("closed"))));
    });
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &context_, [line = line_]() mutable {
        line.setError(std::make_exception_ptr(Error(QStringLiteral("The window did not answer in time"),
                                                     QStringLiteral("timeout"))));
    });
    take();
    if (!line_.isDone())
        timer_.start(timeout);
}

void SocketLineReader::take()
{
    buffer_ += socket_->readAll();
    const qsizetype end = buffer_.indexOf('\n');
    if (end >= 0) {
        timer_.stop();
        // A copy on the stack, because setValue() may resume the coroutine and destroy this
        // object, line_ included.
        auto line = line_;
        line.setValue(buffer_.left(end));
    }
}

} // namespace vantorel::platform
