#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace vantorel::platform {

// Answers one call addressed to this window: the answer, or nothing when the
// window does not answer that method.
using WindowMethodHandler =
    std::function<std::optional<QJsonValue>(const QString& method, const QJsonValue& arguments, int fromWindowId)>;

struct WindowCallTimeouts {
    std::chrono::milliseconds connect{2000};
    // Long enough for a window that is still starting: its calls wait for its handler.
    std::chrono::milliseconds answer{15000};
};

// The method channel between the windows of the application, each window a
// process of its own; the main window has id 0. Every window listens on a
// local socket of its own, reachable only by the same user. A call is one
// connection carrying one JSON object a line each way:
//   {"id": 1, "method": "bootstrap", "arguments": {...}, "from": 0}
//   {"id": 1, "result": {...}}   or   {"id": 1, "noAnswer": true}
class WindowChannel : public QObject {
    Q_OBJECT
public:
    explicit WindowChannel(int windowId, QObject* parent = nullptr);
    ~WindowChannel() override;

    int windowId() const { return windowId_; }
    bool isListening() const;

    // The local socket name of a window: "vantorel-<user>-window-<id>", in the
    // user's runtime folder where sockets are files.
    static QString serverName(int windowId);

    // Starts taking calls for this window. A socket left behind by an ended
    // window of the same id is removed first; when a live window holds the id
    // it throws vantorel::Error. The channel becomes current().
    QCoro::Task<> listen();

    // Calls that arrived before a handler was set wait for it.
    void setMethodHandler(WindowMethodHandler handler);

    // Calls `method` in another window: its answer, or nothing when that window
    // does not answer the method. Throws vantorel::Error when the window is not
    // open, goes away, answers with a failure or does not answer in time.
    QCoro::Task<std::optional<QJsonValue>> invokeMethod(int targetWindowId, QString method,
                                                        QJsonValue arguments = QJsonObject(),
                                                        WindowCallTimeouts timeouts = {});

    // Whether a window with that id takes calls now.
    static QCoro::Task<bool> isWindowOpen(int windowId, std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

    // The channel of this process's window, once it listens.
    static WindowChannel* current();

private:
    struct PendingCall {
        QPointer<QLocalSocket> socket;
        qint64 id = 0;
        QString method;
        QJsonValue arguments;
        int from = 0;
    };

    void acceptConnections();
    void readRequests(QLocalSocket* socket);
    void answer(const PendingCall& call);
    static QCoro::Task<std::optional<QJsonValue>> call(int fromWindowId, qint64 callId, int targetWindowId,
                                                        QString method, QJsonValue arguments,
                                                        WindowCallTimeouts timeouts);

    int windowId_;
    QLocalServer* server_;
    WindowMethodHandler handler_;
    QList<PendingCall> waiting_;
    QHash<QLocalSocket*, QByteArray> buffers_;
    qint64 nextCallId_ = 1;
};

} // namespace vantorel::platform
