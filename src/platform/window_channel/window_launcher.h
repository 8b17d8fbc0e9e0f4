#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <chrono>

namespace vantorel::platform {

struct OpenedWindow {
    int windowId = 0;
    qint64 processId = 0;
};

struct WindowLaunchOptions {
    // The program to start; empty: this executable.
    QString program;
    // How long the new window may take to start taking calls.
    std::chrono::milliseconds startTimeout{15000};
};

// Opens a secondary window: a process of its own, started as
//   <program> multi_window <id> <payload JSON>
// with the next id that no open window holds (ids start at 1; the main window
// is 0). Completes once the window takes calls on its channel, so calls sent
// right after reach it; throws vantorel::Error when it cannot be started or
// does not come up in time.
QCoro::Task<OpenedWindow> openWindow(QJsonObject payload, WindowLaunchOptions options = {});

} // namespace vantorel::platform
