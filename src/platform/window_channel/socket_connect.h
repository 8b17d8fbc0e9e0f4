#pragma once

#include <QCoroTask>
#include <QString>
#include <chrono>

class QLocalSocket;

namespace vantorel::platform {

// Connects a local socket: true once connected, false when nothing listens
// under that name or the time runs out. Refusals come back at once (a
// missing socket file, or one nobody listens on, is known without waiting).
QCoro::Task<bool> connectSocket(QLocalSocket* socket, QString name, std::chrono::milliseconds timeout);

} // namespace vantorel::platform
