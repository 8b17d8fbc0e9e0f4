#pragma once

#include "core/async/completion.h"
#include "core/async/single_flight.h"
#include "core/error.h"
#include "features/automation/models/run_result.h"
#include "platform/processes/child_process.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace vantorel::automation {

// The one client of tablerun, the execution server of secure mode: starts it,
// sends requests as JSON lines, matches replies by id, times them out and
// stops it. A tablerun that ends fails its waiting requests at once; one that
// overran a request's time-out is killed, and the next start makes a new one.
class PyInstallerService : public QObject {
    Q_OBJECT
public:
    static PyInstallerService& instance();

    // VANTOREL_TABLERUN when set; else the tablerun beside the application
    // (on Windows the copy written out of the assets).
    static QString executablePath();

    void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }

    // Does nothing while running; a failure shuts down and is passed on.
    QCoro::Task<> start();
    // Throws the state error "PyInstallerService is not ready. Call start() first."
    // when not running; fails with "Request timeout" (a time-out), "Service
    // shutdown" or "Service exited" (state errors).
    QCoro::Task<RunResult> execute(QString code);
    // Stops tablerun and fails every waiting request.
    void shutdown();

    bool isRunning() const { return running_ && process_; }
    qint64 pid() const;

private:
    PyInstallerService() = default;
    QCoro::Task<> startProcess();
    void handleOutput(const QString& line);
    void handleExit(platform::ChildProcess* process, int exitCode);
    void failPending(const vantorel::Error& error);
    void timeOut(const QString& id);
    QString extractExecutable();

    std::unique_ptr<platform::ChildProcess> process_;
    QHash<QString, async::Completion<RunResult>> pending_;
    bool running_ = false;
    quint64 counter_ = 0;
    std::chrono::milliseconds requestTimeout_{30000};
    async::SingleFlight<void> startFlight_;
};

} // namespace vantorel::automation
