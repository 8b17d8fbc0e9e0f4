/*
 * Starts a further window as a separate process and waits until it accepts connections.
 * openWindow() takes ids from a counter shared by the whole process and probes each through
 * WindowChannel::isWindowOpen(). It launches the program with the first free id and the payload as
 * JSON, then probes that same id until it answers or the deadline has passed.
 */
#include "platform/window_channel/window_launcher.h"

#include "core/error.h"
#include "core/log.h"
#include "platform/window_channel/window_channel.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>

namespace vantorel::platform {

namespace {

int& nextWindowId()
{
    static int id = 1;
    return id;
}

QStringList launchArguments(int windowId, const QJsonObject& payload)
{
    return {QStringLiteral("multi_window"), QString::number(windowId),
            QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))};
}

QString programOrSelf(const QString& program)
{
    return program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
}

Error notStarted(const QString& program)
{
    return Error(QStringLiteral("Cannot start a window with %1").arg(program), QStringLiteral("window_not_started"));
}

Error notUp(int windowId)
{
    return Error(QStringLiteral("Window %1 did not start in time").arg(windowId), QStringLiteral("timeout"));
}

} // namespace

QCoro::Task<OpenedWindow> openWindow(QJsonObject payload, WindowLaunchOptions options)
{
    // An id still held by a window of an earlier run of the main window is skipped.
    int windowId = nextWindowId()++;
    // The counter has already moved on before this wait, so two openWindow() calls running at once
    // get different ids. If window 1 is still open, 1 is given up and 2 is tried.
    bool taken = co_await WindowChannel::isWindowOpen(windowId);
    while (taken) {
        windowId = nextWindowId()++;
        taken = co_await WindowChannel::isWindowOpen(windowId);
    }

    const QString program = programOrSelf(options.program);
    OpenedWindow opened;
    opened.windowId = windowId;
    if (!QProcess::startDetached(program, launchArguments(windowId, payload), QString(), &opened.processId))
        throw notStarted(program);
    vlog::info("[WindowLauncher] Started window ", windowId, " (process ", opened.processId, ")");

    const QDeadlineTimer deadline(options.startTimeout);
    bool up = co_await WindowChannel::isWindowOpen(windowId);
    while (!up) {
        // Checked only after a failed probe, so even a zero startTimeout allows one probe, and a
        // window that comes up during the last one still counts. The wait can therefore exceed the
        // limit by a 100 ms pause and one probe.
        if (deadline.hasExpired())
            throw notUp(windowId);
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        up = co_await WindowChannel::isWindowOpen(windowId);
    }
    co_return opened;
}

} // namespace vantorel::platform
