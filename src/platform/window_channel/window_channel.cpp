/*
 * Carries calls between processes over local sockets as single lines of JSON. On the receiving
 * side listen() claims the name, acceptConnections() hooks up each socket, readRequests() cuts its
 * bytes into requests, and answer() runs the handler; without a handler, requests wait in waiting_
 * until setMethodHandler() hands them over. On the calling side invokeMethod() gives a fresh id to
 * call(), which opens a socket of its own, writes one request and waits for the reply carrying
 * that id.
 */
#include "platform/window_channel/window_channel.h"

#include "core/error.h"
#include "core/log.h"
#include "platform/window_channel/socket_connect.h"
#include "platform/window_channel/socket_line_reader.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <memory>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace vantorel::platform {

namespace {

// One slot for the whole process, returned by reference so that listen() can fill it and the
// destructor can clear it; null until a listen() succeeds.
WindowChannel*& currentChannel()
{
    static WindowChannel* channel = nullptr;
    return channel;
}

// A socket deleted on a later turn: it may still be emitting the signal whose
// handler resumed the coroutine that lets it go.
struct LaterDeleter {
    void operator()(QLocalSocket* socket) const { socket->deleteLater(); }
};
using SocketPtr = std::unique_ptr<QLocalSocket, LaterDeleter>;

const QString idKey = QStringLiteral("id");
const QString methodKey = QStringLiteral("method");
const QString argumentsKey = QStringLiteral("arguments");
const QString fromKey = QStringLiteral("from");
const QString resultKey = QStringLiteral("result");
const QString noAnswerKey = QStringLiteral("noAnswer");
const QString errorKey = QStringLiteral("error");

// Compact JSON holds no raw line break, since strings escape theirs, so the newline added here is
// the only one and can mark the end of the message.
QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

Error channelError(const QString& name, const QString& reason)
{
    return Error(QStringLiteral("Cannot open the window channel %1: %2").arg(name, reason));
}
Error windowInUse(int windowId)
{
    return Error(QStringLiteral("Window %1 is already open").arg(windowId), QStringLiteral("window_in_use"));
}
Error windowNotOpen(int windowId)
{
    return Error(QStringLiteral("Window %1 is not open").arg(windowId), QStringLiteral("window_not_open"));
}
Error unreadableAnswer(int windowId, const QString& method)
{
    return Error(QStringLiteral("Window %1 answered %2 with something unreadable").arg(windowId).arg(method));
}
Error failedCall(const QJsonObject& reply)
{
    return Error(reply.value(errorKey).toString(), QStringLiteral("window_call_failed"));
}

} // namespace

WindowChannel::WindowChannel(int windowId, QObject* parent)
    : QObject(parent), windowId_(windowId), server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &WindowChannel::acceptConnections);
}

WindowChannel::~WindowChannel()
{
    if (currentChannel() == this)
        currentChannel() = nullptr;
}

bool WindowChannel::isListening() const { return server_->isListening(); }

// Both ends derive the name here, so a caller needs only the window id. User 1000 and window 2
// give vantorel-1000-window-2, inside the runtime folder if there is one.
QString WindowChannel::serverName(int windowId)
{
#ifdef Q_OS_WIN
    return QStringLiteral("vantorel-%1-window-%2").arg(qEnvironmentVariable("USERNAME")).arg(windowId);
#else
    // The runtime folder is the user's own (0700), unlike the shared temporary folder.
    const QString name = QStringLiteral("vantorel-%1-window-%2").arg(::getuid()).arg(windowId);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? name : QDir(runtime).filePath(name);
#endif
}

QCoro::Task<> WindowChannel::listen()
{
    // Listening would take the name over from a live window (a socket file is
    // replaced, a pipe shared): ask first whether one answers there.
    const QString name = serverName(windowId_);
    const bool live = co_await isWindowOpen(windowId_);
    if (live)
        throw windowInUse(windowId_);
    // Must come after the probe: where sockets are files this deletes the file, even one that a
    // live window is using.
    QLocalServer::removeServer(name); // left behind by a window that ended
    if (!server_->listen(name))
        throw channelError(name, server_->errorString());
    currentChannel() = this;
}

void WindowChannel::setMethodHandler(WindowMethodHandler handler)
{
    handler_ = std::move(handler);
    // Taken out of waiting_ before the loop, because a handler may run code that reaches this
    // channel again. The calls are answered in the order they arrived.
    const QList<PendingCall> waiting = std::move(waiting_);
    waiting_.clear();
    for (const PendingCall& call : waiting)
        answer(call);
}

WindowChannel* WindowChannel::current() { return currentChannel(); }

void WindowChannel::acceptConnections()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            socket->deleteLater();
        });
        // Bytes may have arrived before readyRead was connected, and no signal would announce them
        // again, so the socket is read once by hand.
        readRequests(socket);
    }
}

void WindowChannel::readRequests(QLocalSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    qsizetype end;
    // One read can hold several requests or only part of one: given a whole line and half of the
    // next, the loop takes the first and leaves the half in the buffer until its newline comes.
    while ((end = buffer.indexOf('\n')) >= 0) {
        const QByteArray text = buffer.left(end);
        buffer.remove(0, end + 1);

        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        const QJsonObject request = document.object();
        const QJsonValue id = request.value(idKey);
        const QJsonValue method = request.value(methodKey);
        const QJsonValue from = request.value(fromKey);
        if (error.error != QJsonParseError::NoError || !document.isObject() || !id.isDouble() || !method.isString() ||
            !from.isDouble()) {
            vlog::warn("[WindowChannel] Dropped a malformed call to window ", windowId_);
            // The reference named buffer points at the entry removed here, so the loop must not go
            // on; requests behind the malformed one are dropped with it.
            buffers_.remove(socket);
            socket->disconnectFromServer();
            return;
        }
        PendingCall call{socket, qint64(id.toDouble()), method.toString(), request.value(argumentsKey),
                         from.toInt()};
        if (handler_)
            answer(call);
        else
            waiting_.append(std::move(call));
    }
}

void WindowChannel::answer(const PendingCall& call)
{
    // A queued call can outlive its caller. The pointer turns null once the socket is deleted, and
    // then the handler is not run at all.
    if (!call.socket || call.socket->state() != QLocalSocket::ConnectedState)
        return;
    QJsonObject reply{{idKey, call.id}};
    // A std::exception from the handler becomes an error reply, so the caller fails at once
    // instead of waiting out its timeout.
    try {
        const std::optional<QJsonValue> result = handler_(call.method, call.arguments, call.from);
        if (result)
            reply.insert(resultKey, *result);
        else
            reply.insert(noAnswerKey, true);
    } catch (const std::exception& e) {
        vlog::warn("[WindowChannel] ", call.method, " failed in window ", windowId_, ": ", e.what());
        reply.insert(errorKey, QString::fromUtf8(e.what()));
    }
    call.socket->write(line(reply));
    call.socket->flush();
}

QCoro::Task<std::optional<QJsonValue>> WindowChannel::invokeMethod(int targetWindowId, QString method,
                                                                  QJsonValue arguments, WindowCallTimeouts timeouts)
{
    // Picks the id and starts call(), which is static and takes its arguments by value, so the
    // waiting coroutine holds no pointer to this channel.
    return call(windowId_, nextCallId_++, targetWindowId, std::move(method), std::move(arguments), timeouts);
}

QCoro::Task<std::optional<QJsonValue>> WindowChannel::call(int fromWindowId, qint64 callId, int targetWindowId,
                                                          QString method, QJsonValue arguments,
                                                          WindowCallTimeouts timeouts)
{
    SocketPtr socket(new QLocalSocket());
    const bool connected = co_await connectSocket(socket.get(), serverName(targetWindowId), timeouts.connect);
    if (!connected)
        throw windowNotOpen(targetWindowId);

    QJsonObject request;
    request.insert(idKey, callId);
    request.insert(methodKey, method);
    request.insert(argumentsKey, arguments);
    request.insert(fromKey, fromWindowId);
    socket->write(line(request));
    socket->flush();

    // Declared after the socket so that it is destroyed first, while the socket it listens to
    // still exists. Its time starts here, on top of what connecting took: by default up to 2 s and
    // then 15 s.
    SocketLineReader reader(socket.get(), timeouts.answer);
    const QByteArray text = co_await reader.line();
    socket->disconnectFromServer();

    QJsonParseError error;
    const QJsonObject reply = QJsonDocument::fromJson(text, &error).object();
    // Ids start at 1, so the -1 that stands in for a missing or non-numeric id matches no call. A
    // reply that is valid JSON but no object ends here too, as it has no id.
    if (error.error != QJsonParseError::NoError || reply.value(idKey).toInteger(-1) != callId)
        throw unreadableAnswer(targetWindowId, method);
    if (reply.contains(errorKey))
        throw failedCall(reply);
    if (reply.value(noAnswerKey).toBool())
        co_return std::nullopt;
    // Inserting an undefined value into a JSON object leaves the key out, so a handler's undefined
    // result arrives here as a present but undefined value, unlike the nullopt above.
    std::optional<QJsonValue> result = reply.value(resultKey);
    co_return result;
}

// Connects and leaves without sending a line. The connection alone counts, so the answer is true
// even before that window has a handler.
QCoro::Task<bool> WindowChannel::isWindowOpen(int windowId, std::chrono::milliseconds timeout)
{
    SocketPtr socket(new QLocalSocket());
    const bool connected = co_await connectSocket(socket.get(), serverName(windowId), timeout);
    if (connected)
        socket->disconnectFromServer();
    co_return connected;
}

} // namespace vantorel::platform
