/*
 * Runs tablerun as a child process and turns its one-line JSON replies into awaited results.
 * start() brings the child up, execute() then writes a request and waits on a completion kept in
 * pending_ under a fresh id, and handleOutput() settles that completion when a reply with the same
 * id arrives. A request can also end by time-out, by the child's exit or by shutdown(). Each of
 * these paths takes the entry out of pending_ before settling it, so no request is answered twice.
 * running_ and process_ change together, and execute() refuses to work until both are set.
 */
#include "features/automation/services/py_installer_service.h"

#include "core/log.h"
#include "core/time.h"
#include "core/error_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_WIN
#include "platform/app_paths/assets_dir.h"
#endif

namespace vantorel::automation {

namespace {
const char* prefix = "[PyInstallerService] ";
// Its presence in the error text marks a real failure, even when that text opens with "Warning: ".
const QString traceback = QStringLiteral("Traceback (most recent call last)");
} // namespace

PyInstallerService& PyInstallerService::instance()
{
    static PyInstallerService* service = new PyInstallerService; // lives as long as the process
    return *service;
}

QString PyInstallerService::executablePath()
{
    const QString overridden = qEnvironmentVariable("VANTOREL_TABLERUN");
    if (!overridden.isEmpty())
        return overridden;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/tablerun");
}

QString PyInstallerService::extractExecutable()
{
#ifdef Q_OS_WIN
    // An override through the environment wins on Windows too; nothing is extracted then.
    if (qEnvironmentVariableIsEmpty("VANTOREL_TABLERUN")) {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/python_binaries");
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/tablerun_windows.exe");
        vlog::info(prefix, "Extracting assets/python_binaries/tablerun_windows.exe...");
        // QFile::copy() refuses to overwrite, so an earlier copy has to go first or the extraction
        // would fail on every start after the first.
        QFile::remove(path);
        if (!QFile::copy(platform::assetsDir() + QStringLiteral("/python_binaries/tablerun_windows.exe"), path))
            throw Error(QStringLiteral("Failed to write ") + path);
        return path;
    }
#endif
    return executablePath();
}

qint64 PyInstallerService::pid() const { return process_ ? process_->pid() : 0; }

QCoro::Task<> PyInstallerService::start()
{
    if (isRunning()) {
        vlog::info(prefix, "Already started");
        co_return;
    }
    co_await startFlight_.run([this] { return startProcess(); });
}

QCoro::Task<> PyInstallerService::startProcess()
{
    vlog::info(prefix, "Starting...");
    try {
        const QString path = extractExecutable();
        vlog::info(prefix, "Executable: ", path);
        // The child stays in a local until its start has succeeded; if the start throws, the local
        // destroys it and process_ was never touched.
        auto process = std::make_unique<platform::ChildProcess>(platform::ProcessSpec{path, {}, {}, {}, {}});
        platform::ChildProcess* raw = process.get();
        connect(raw, &platform::ChildProcess::line, this, [this](platform::Channel channel, const QString& text) {
            if (channel == platform::Channel::Stdout)
                handleOutput(text);
            else
                vlog::info(prefix, "stderr: ", text);
        });
        connect(raw, &platform::ChildProcess::decodeError, this,
                [](platform::Channel, const QString& message) { vlog::warn(prefix, "stdout error: ", message); });
        // The raw pointer goes along so that handleExit() can tell the current child from one
        // already replaced.
        connect(raw, &platform::ChildProcess::finished, this, [this, raw](int code) { handleExit(raw, code); });
        co_await raw->start();
        process_ = std::move(process);
        vlog::info(prefix, "Process started (PID: ", process_->pid(), ")");
        running_ = true;
        vlog::info(prefix, "Ready");
    } catch (const std::exception& e) {
        vlog::error(prefix, "Failed to start: ", errorText(e));
        shutdown();
        throw;
    }
}

QCoro::Task<RunResult> PyInstallerService::execute(QString code)
{
    if (!isRunning())
        throw stateError(QStringLiteral("PyInstallerService is not ready. Call start() first."));
    // The time and the hash alone could repeat for the same code sent twice in one millisecond;
    // the counter keeps ids apart. The mask cuts the hash to 31 bits. The third request of the
    // process gets an id ending in "_3".
    const QString id = QStringLiteral("req_%1_%2_%3")
                           .arg(timeutil::epochMsId())
                           .arg(qHash(code) & 0x7fffffff)
                           .arg(++counter_);
    // Compact, in this key order; every value is ASCII.
    const QString line = QStringLiteral("{\"id\":\"%1\",\"type\":\"execute\",\"code\":\"%2\",\"encoding\":\"base64\"}")
                             .arg(id, QString::fromLatin1(code.toUtf8().toBase64()));
    async::Completion<RunResult> done;
    // The entry is in place before the line is written, so even an immediate reply finds its
    // request.
    pending_.insert(id, done);
    // The timer is not cancelled by a reply; it fires anyway, and timeOut() finds no entry and
    // returns.
    QTimer::singleShot(requestTimeout_, this, [this, id] { timeOut(id); });
    try {
        process_->writeLine(line);
    } catch (const std::exception& e) {
        vlog::error(prefix, "JSON encode error: ", errorText(e));
        // A failed write reaches the caller as the error text of a result, not as an exception,
        // and the entry must go since no reply can come.
        pending_.remove(id);
        co_return RunResult{QString(), QStringLiteral("Failed to encode request: ") + errorText(e)};
    }
    co_return co_await done;
}

void PyInstallerService::timeOut(const QString& id)
{
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    async::Completion<RunResult> done = it.value();
    // The entry leaves the map before the completion is settled, so code that this wakes finds
    // pending_ already up to date.
    pending_.erase(it);
    done.setError(std::make_exception_ptr(timeoutError(QStringLiteral("Request timeout"))));
    // tablerun has no time limit and answers in order: a snippet that overran
    // would hold back every later request, so this tablerun goes.
    vlog::warn(prefix, "Request ", id, " timed out; stopping tablerun");
    if (process_) {
        // Disconnecting first keeps the kill from reaching handleExit(); the state is cleaned up
        // right here instead.
        process_->disconnect(this);
        process_->kill();
        process_.reset();
    }
    running_ = false;
    // This reaches the other waiting requests only; the one that overran was taken out above and
    // keeps "Request timeout".
    failPending(stateError(QStringLiteral("Service exited")));
}

void PyInstallerService::handleOutput(const QString& line)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &parseError);
    const QJsonObject reply = document.object();
    const QJsonValue id = reply.value(QStringLiteral("id"));
    const QJsonValue output = reply.value(QStringLiteral("output"));
    const QJsonValue error = reply.value(QStringLiteral("error"));
    // Either field may be a string, null or absent, and toString() below makes the last two empty.
    // A number or an object in one of them disqualifies the whole line.
    const auto textOrNull = [](const QJsonValue& v) { return v.isString() || v.isNull() || v.isUndefined(); };
    // A line that is no reply is logged and dropped without touching any request, so stray output
    // cannot fail one.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() || !id.isString() ||
        !textOrNull(output) || !textOrNull(error)) {
        vlog::warn(prefix, "Failed to parse output: ", line);
        vlog::warn(prefix, "Error: ",
                   parseError.error != QJsonParseError::NoError ? parseError.errorString() : QStringLiteral("not a reply"));
        return;
    }
    auto it = pending_.find(id.toString());
    if (it == pending_.end())
        return;
    async::Completion<RunResult> done = it.value();
    pending_.erase(it);
    RunResult result{output.toString(), error.toString()};
    // A snippet that succeeded but wrote to standard error (a library
    // warning) keeps its output; the warning goes to the log.
    if (result.error.startsWith(QStringLiteral("Warning: ")) && !result.error.contains(traceback)) {
        vlog::warn(prefix, result.error);
        result.error.clear();
    }
    done.setValue(std::move(result));
}

void PyInstallerService::handleExit(platform::ChildProcess* process, int exitCode)
{
    // An exit reported by a child that is no longer the current one must not stop its successor.
    if (process != process_.get())
        return;
    vlog::info(prefix, "stdout closed (exit code ", exitCode, ")");
    running_ = false;
    // Deleted later: this runs inside the process's own signal.
    process_.release()->deleteLater();
    failPending(stateError(QStringLiteral("Service exited")));
}

void PyInstallerService::failPending(const Error& error)
{
    // The map is emptied before anyone is told, so a request added by a woken caller is neither
    // failed by this loop nor disturbs it.
    const auto pending = std::exchange(pending_, {});
    for (async::Completion<RunResult> done : pending)
        done.setError(std::make_exception_ptr(error));
}

void PyInstallerService::shutdown()
{
    vlog::info(prefix, "Shutting down...");
    running_ = false;
    // Waiting requests get their own message here, and the disconnect below keeps the exit from
    // being handled a second time.
    failPending(stateError(QStringLiteral("Service shutdown")));
    if (process_) {
        process_->disconnect(this);
        process_->kill();
        process_.reset();
    }
    vlog::info(prefix, "Shutdown complete");
}

} // namespace vantorel::automation
