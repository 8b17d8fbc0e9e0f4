/*
 * Keeps one interpreter alive and talks to it in marked text lines. execute() starts it when
 * needed, writes the code as base64 under a new id and waits on an entry in pending_; handleLine()
 * fills that entry from the EXEC_ lines and settles it at EXEC_END. running_ and abandoned_ let a
 * time-out decide whether to interrupt at once or when the request begins. The session becomes
 * active only after the ready line, and both the interpreter's exit and close() make it inactive
 * and fail whatever still waits.
 */
#include "features/automation/services/python_session.h"

#include "core/async/timeout.h"
#include "core/log.h"
#include "core/time.h"
#include "core/error_text.h"
#include "features/automation/services/loop_program.h"
#include "features/automation/services/virtual_environment_manager.h"

#include <QDir>
#include <QTimer>

namespace vantorel::automation {

namespace {

const QString readyLine = QStringLiteral("PYTHON_READY");
const QString startMarker = QStringLiteral("EXEC_START:");
const QString outputMarker = QStringLiteral("EXEC_OUTPUT:");
const QString errorMarker = QStringLiteral("EXEC_ERROR:");
const QString endMarker = QStringLiteral("EXEC_END:");

// The UTF-8 text of a base64 payload, or the payload itself when it is none.
QString decodePayload(const QString& payload)
{
    // A character outside Latin-1 becomes "?", which is not base64, so such a payload comes back
    // unchanged.
    const QByteArray bytes = payload.toLatin1();
    // Without the abort flag invalid characters would be skipped and plain text could decode to
    // garbage. "aGk=" gives "hi".
    const auto decoded = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return payload;
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(*decoded);
    return strict.hasError() ? payload : text;
}

// Wraps the completion in a task, the form passed to withTimeout(). The parameter is taken by
// value, so the wait does not refer to the member, which a later start replaces.
QCoro::Task<> awaitReady(async::Completion<void> ready) { co_await ready; }

} // namespace

PythonSession::PythonSession(VirtualEnvironmentManager& environments, SessionLimits limits, QObject* parent)
    : QObject(parent), environments_(environments), limits_(limits)
{
}

PythonSession::~PythonSession() { close(); }

qint64 PythonSession::pid() const { return process_ ? process_->pid() : 0; }

QCoro::Task<> PythonSession::start()
{
    if (active_)
        co_return;
    co_await startFlight_.run([this] { return startInterpreter(); });
}

// A failure is logged, not thrown, so execute() has to look at active_ again after start().
QCoro::Task<> PythonSession::startInterpreter()
{
    try {
        VirtualEnvironment* environment = co_await environments_.getVirtualEnvironment();
        // Ends a child left from before without reporting its exit, which would otherwise fail the
        // completion made next.
        dropProcess();
        ready_ = async::Completion<void>();
        // The -u switch turns off Python's output buffering; without it marker lines could sit in
        // a buffer while a request waits.
        auto process = std::make_unique<platform::ChildProcess>(platform::ProcessSpec{
            environment->getPythonExecutablePath(),
            {QStringLiteral("-u"), QStringLiteral("-c"), loopProgram()},
            environment->getEnvironment(),
            QDir::currentPath(),
            platform::OutputMode::Lines});
        platform::ChildProcess* raw = process.get();
        connect(raw, &platform::ChildProcess::line, this, [this](platform::Channel channel, const QString& text) {
            if (channel == platform::Channel::Stdout) {
                vlog::debug("Global Python: ", text);
                handleLine(text);
            } else {
                vlog::info("Global Python stderr: ", text);
            }
        });
        connect(raw, &platform::ChildProcess::decodeError, this,
                [](platform::Channel, const QString& message) { vlog::warn("Global stdout error: ", message); });
        connect(raw, &platform::ChildProcess::finished, this, [this, raw](int code) { handleExit(raw, code); });
        // Stored before the start is awaited, so that handleExit() recognises this child: an
        // interpreter that dies during start-up then fails ready_ at once instead of using up the
        // whole start time-out.
        process_ = std::move(process);
        co_await raw->start();
        try {
            const QString late = QStringLiteral("PYTHON_READY did not arrive in time");
            QCoro::Task<> ready = awaitReady(ready_);
            co_await async::withTimeout(std::move(ready), limits_.startTimeout, late);
        } catch (...) {
            // An interpreter that missed its start is not left running.
            dropProcess();
            throw;
        }
        setActive(true);
        vlog::info("Global Python session ready!");
    } catch (const std::exception& e) {
        vlog::error("Failed to start global Python session: ", errorText(e));
    }
}

QCoro::Task<RunResult> PythonSession::execute(QString code)
{
    if (!active_)
        co_await start();
    if (!active_)
        throw Error(QStringLiteral("Failed to start global Python session"));

    // The counter separates requests sent in the same millisecond. The id must hold no colon,
    // since handleLine() ends it at the first one after the marker.
    const QString id = timeutil::epochMsId() + QLatin1Char('_') + QString::number(++counter_);
    // Shared, because the entry is taken out of pending_ before it is settled while this coroutine
    // still waits on it.
    auto pending = std::make_shared<Pending>();
    pending_.insert(id, pending);
    // Time spent queued behind other requests counts too. The timer also fires after an answer and
    // then finds nothing.
    QTimer::singleShot(limits_.requestTimeout, this, [this, id] { timeOut(id); });
    try {
        process_->writeLine(QStringLiteral("EXEC_BASE64:") + id + QLatin1Char(':') +
                            QString::fromLatin1(code.toUtf8().toBase64()));
    } catch (const Error& e) {
        pending_.remove(id);
        throw Error(QStringLiteral("Global execution error: ") + e.message());
    }
    try {
        // The await stays inside the try so that errors set by timeOut() or failPending() get the
        // prefix: "Global execution error: Global execution timeout".
        co_return co_await pending->done;
    } catch (const Error& e) {
        throw Error(QStringLiteral("Global execution error: ") + e.message());
    }
}

void PythonSession::handleLine(const QString& line)
{
    emit outputLine(line);
    if (line == readyLine) {
        ready_.setValue();
        return;
    }
    // "EXEC_OUTPUT:17_3:aGk=" gives the id "17_3" and the rest "aGk="; without a second colon the
    // rest is empty.
    const auto idAndRest = [&line](const QString& marker) -> std::pair<QString, QString> {
        const QString tail = line.mid(marker.size());
        const qsizetype colon = tail.indexOf(QLatin1Char(':'));
        return colon < 0 ? std::pair{tail, QString()} : std::pair{tail.left(colon), tail.mid(colon + 1)};
    };
    if (line.startsWith(startMarker)) {
        const QString id = line.mid(startMarker.size());
        running_ = id;
        // True only for a request that timed out while still queued. Its caller has already been
        // told, so its code is stopped as soon as it begins.
        if (abandoned_.remove(id)) {
            vlog::warn("Interrupting timed-out request ", id);
            if (process_)
                process_->interrupt();
        }
        if (auto p = pending_.value(id))
            p->started = true;
        return;
    }
    if (line.startsWith(outputMarker) || line.startsWith(errorMarker)) {
        const bool isOutput = line.startsWith(outputMarker);
        const auto [id, rest] = idAndRest(isOutput ? outputMarker : errorMarker);
        // Each line replaces the text before it, so the last one for an id counts; an empty
        // payload leaves the field as it is.
        if (auto p = pending_.value(id); p && !rest.isEmpty())
            (isOutput ? p->output : p->error) = decodePayload(rest);
        return;
    }
    if (line.startsWith(endMarker)) {
        const QString id = line.mid(endMarker.size());
        if (running_ == id)
            running_.clear();
        auto p = pending_.value(id);
        // An end without a start before it settles nothing, and the entry stays until its
        // time-out.
        if (p && p->started) {
            pending_.remove(id);
            p->done.setValue(RunResult{p->output, p->error});
        }
    }
}

void PythonSession::timeOut(const QString& id)
{
    // Taking the entry out settles the question of who answers: a result that arrives later finds
    // no entry and is dropped.
    const auto p = pending_.take(id);
    if (!p)
        return;
    p->done.setError(std::make_exception_ptr(Error(QStringLiteral("Global execution timeout"))));
    if (!process_)
        return;
    // The code goes on running in the interpreter and would hold back every
    // later request: interrupt it now, or when it begins.
    if (running_ == id)
        process_->interrupt();
    else if (!p->started)
        abandoned_.insert(id);
}

void PythonSession::handleExit(platform::ChildProcess* process, int exitCode)
{
    // Ignores a child that has already been replaced or dropped.
    if (process != process_.get())
        return;
    vlog::warn("Global Python session ended (exit code ", exitCode, ")");
    process_.release()->deleteLater(); // inside its own signal
    // Wakes a start still waiting for the ready line.
    ready_.setError(std::make_exception_ptr(Error(QStringLiteral("The interpreter ended before it was ready"))));
    // The session turns inactive before the waiters fail, so one that tries again starts a new
    // interpreter.
    setActive(false);
    failPending(QStringLiteral("Global Python session ended"));
}

void PythonSession::failPending(const QString& message)
{
    const auto pending = std::exchange(pending_, {});
    // Both hold ids of the interpreter that is gone and mean nothing to the next one.
    abandoned_.clear();
    running_.clear();
    for (const auto& p : pending)
        p->done.setError(std::make_exception_ptr(Error(message)));
}

void PythonSession::dropProcess()
{
    if (!process_)
        return;
    // Disconnected first, so the kill does not reach handleExit(); callers see to the state and
    // the waiting requests themselves.
    process_->disconnect(this);
    process_->kill();
    process_.reset();
}

void PythonSession::close()
{
    // The destructor runs this too, and an exception leaving a destructor would end the program.
    try {
        dropProcess();
    } catch (const std::exception& e) {
        vlog::error("Error closing global Python session: ", e.what());
    }
    ready_.setError(std::make_exception_ptr(Error(QStringLiteral("The session was closed"))));
    setActive(false);
    failPending(QStringLiteral("Global Python session closed"));
}

void PythonSession::interruptRunning()
{
    // Between requests there is no user code to stop, and an interrupt would hit the loop program
    // itself.
    if (process_ && !running_.isEmpty())
        process_->interrupt();
}

void PythonSession::setActive(bool active)
{
    // Listeners hear of real changes only, although close() may run several times.
    if (active_ == active)
        return;
    active_ = active;
    emit activeChanged(active);
}

} // namespace vantorel::automation
