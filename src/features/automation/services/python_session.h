#pragma once

#include "core/async/completion.h"
#include "core/async/single_flight.h"
#include "features/automation/models/run_result.h"
#include "platform/processes/child_process.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <memory>

namespace vantorel::automation {

class VirtualEnvironmentManager;

struct SessionLimits {
    std::chrono::milliseconds startTimeout{10000};   // until PYTHON_READY
    std::chrono::milliseconds requestTimeout{30000}; // per request, from its send
};

// One long-lived interpreter of the shared virtual environment running the
// loop program: requests share one namespace, so cells build on each other.
// The session watches its interpreter: when it ends, the session is no longer
// active and waiting requests fail at once. A request that overran its time
// is interrupted in the interpreter, so the requests behind it go on.
class PythonSession : public QObject {
    Q_OBJECT
public:
    explicit PythonSession(VirtualEnvironmentManager& environments, SessionLimits limits = {},
                           QObject* parent = nullptr);
    ~PythonSession() override;

    bool isActive() const { return active_; }
    qint64 pid() const;

    // Starts the interpreter unless active; overlapping calls share one start.
    // Never throws: a failure is logged and leaves the session inactive.
    QCoro::Task<> start();
    // Runs the code as one request. Throws "Failed to start global Python
    // session" or "Global execution error: " and the cause.
    QCoro::Task<RunResult> execute(QString code);
    // Kills the interpreter; waiting requests fail at once.
    void close();
    // Interrupts the request under way (KeyboardInterrupt in its code); the
    // session and its namespace stay.
    void interruptRunning();

signals:
    void activeChanged(bool active);
    // Every line of the interpreter's standard output.
    void outputLine(const QString& line);

private:
    struct Pending {
        bool started = false;
        QString output;
        QString error;
        async::Completion<RunResult> done;
    };

    QCoro::Task<> startInterpreter();
    void handleLine(const QString& line);
    void handleExit(platform::ChildProcess* process, int exitCode);
    void timeOut(const QString& id);
    void setActive(bool active);
    void failPending(const QString& message);
    void dropProcess();

    VirtualEnvironmentManager& environments_;
    SessionLimits limits_;
    std::unique_ptr<platform::ChildProcess> process_;
    async::Completion<void> ready_;
    QHash<QString, std::shared_ptr<Pending>> pending_;
    QSet<QString> abandoned_; // timed out before they began: interrupted when they do
    QString running_;         // the request between its EXEC_START and EXEC_END
    bool active_ = false;
    quint64 counter_ = 0;
    async::SingleFlight<void> startFlight_;
};

} // namespace vantorel::automation
