/*
 * Runs a program through QProcess, turning its output into signals and its start and end into
 * coroutines that can be awaited. Bytes go from read() to deliver(), which cuts them into lines
 * for emitLine() or decodes them as chunks, with separate splitter and decoder state for each
 * stream. onFinished() drains both streams, stores the exit code, emits finished and only then
 * queues the completion that exited() waits on. runToEnd() builds on this and connects its
 * collectors before start(), so that early output is not missed.
 */
#include "platform/processes/child_process.h"

#include "core/error.h"

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

namespace vantorel::platform {

const QStringList& privateVariables()
{
    static const QStringList names{QStringLiteral("SUPABASE_ANON_KEY"), QStringLiteral("PROXY_AUTH"),
                                   QStringLiteral("PROXY_ENDPOINT")};
    return names;
}

QProcessEnvironment childEnvironment(const QHash<QString, QString>& overrides)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : privateVariables())
        environment.remove(name);
    // Inserted last, so a value from the spec replaces an inherited one of the same name.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        environment.insert(it.key(), it.value());
    return environment;
}

ChildProcess::ChildProcess(ProcessSpec spec, QObject* parent) : QObject(parent), spec_(std::move(spec))
{
    process_.setProgram(spec_.program);
    process_.setArguments(spec_.arguments);
    process_.setProcessEnvironment(childEnvironment(spec_.environment));
    if (!spec_.workingDirectory.isEmpty())
        process_.setWorkingDirectory(spec_.workingDirectory);
    connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { read(Channel::Stdout); });
    connect(&process_, &QProcess::readyReadStandardError, this, [this] { read(Channel::Stderr); });
    connect(&process_, &QProcess::finished, this, &ChildProcess::onFinished);
}

ChildProcess::~ChildProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        // Cut the signals first: the wait below could otherwise run onFinished() on an object that
        // is being destroyed.
        process_.disconnect(this);
        process_.kill();
        // Gives the killed child up to 2000 ms to end, so that it is normally reaped before
        // process_ is destroyed.
        process_.waitForFinished(2000);
    }
}

QCoro::Task<> ChildProcess::start()
{
    // Told by either signal, a program that cannot start fails at once. The
    // caller resumes from the event loop, not inside QProcess's signal, as it
    // may delete this object.
    async::Completion<bool> outcome;
    const auto settle = [this, outcome](bool started) {
        QMetaObject::invokeMethod(this, [outcome, started]() mutable { outcome.setValue(started); }, Qt::QueuedConnection);
    };
    const auto onStarted = connect(&process_, &QProcess::started, this, [settle] { settle(true); });
    const auto onError = connect(&process_, &QProcess::errorOccurred, this, [settle](QProcess::ProcessError error) {
        // errorOccurred also reports later trouble, such as a crash or a failed write, which says
        // nothing about the start.
        if (error == QProcess::FailedToStart)
            settle(false);
    });
    process_.start();
    const bool started = co_await outcome;
    disconnect(onStarted);
    disconnect(onError);
    if (!started)
        throw Error(QStringLiteral("Failed to start ") + spec_.program + QStringLiteral(": ") + process_.errorString(),
                    QStringLiteral("process"));
}

qint64 ChildProcess::pid() const { return process_.processId(); }

bool ChildProcess::isRunning() const { return process_.state() == QProcess::Running; }

std::optional<int> ChildProcess::exitCode() const { return exitCode_; }

void ChildProcess::writeLine(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append('\n');
    // QProcess buffers the bytes, so a full count means that they were accepted, not that the
    // child has read them.
    if (process_.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Failed to write to ") + spec_.program + QStringLiteral(": ") +
                        process_.errorString(),
                    QStringLiteral("process"));
}

void ChildProcess::closeInput() { process_.closeWriteChannel(); }

void ChildProcess::kill()
{
    // Returns without waiting: the end still arrives through onFinished(), which delivers the
    // remaining output first.
    if (process_.state() != QProcess::NotRunning)
        process_.kill();
}

void ChildProcess::interrupt()
{
#ifdef Q_OS_UNIX
    // Without a running child processId() is 0, and kill(0, SIGINT) would signal the application's
    // own process group.
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), SIGINT);
#else
    kill();
#endif
}

QCoro::Task<int> ChildProcess::exited() { co_return co_await exit_; }

void ChildProcess::read(Channel channel)
{
    // Both streams share one QProcess and readAll() takes from the current read channel, so the
    // channel is chosen before each read.
    process_.setReadChannel(channel == Channel::Stdout ? QProcess::StandardOutput : QProcess::StandardError);
    const QByteArray bytes = process_.readAll();
    if (!bytes.isEmpty())
        deliver(channel, bytes, false);
}

// `last` marks the end of the stream and releases what the splitter still holds, so it must be
// true just once, after all other bytes of that channel.
void ChildProcess::deliver(Channel channel, const QByteArray& bytes, bool last)
{
    Stream& stream = channel == Channel::Stdout ? out_ : err_;
    if (spec_.output == OutputMode::Lines) {
        // Cutting before decoding cannot split a character: in UTF-8 the bytes of LF and CR never
        // occur inside a longer sequence.
        for (const QByteArray& bytesOfLine : stream.splitter.feed(bytes))
            emitLine(channel, bytesOfLine);
        if (last) {
            for (const QByteArray& bytesOfLine : stream.splitter.finish())
                emitLine(channel, bytesOfLine);
        }
        return;
    }
    // A character cut between chunks is kept by the decoder for the next one.
    QString text = stream.decoder.decode(bytes);
    if (last)
        text += stream.decoder.decode(QByteArray());
    // One invalid byte drops the text of the whole chunk. Without the reset the decoder would keep
    // its error, and later valid chunks would be reported as invalid too.
    if (stream.decoder.hasError()) {
        stream.decoder.resetState();
        emit decodeError(channel, QStringLiteral("Invalid UTF-8 in the output"));
        return;
    }
    // The text is empty when the chunk holds just the start of a character: for é (C3 A9), a chunk
    // of C3 emits nothing and the next one, A9, emits é.
    if (!text.isEmpty())
        emit chunk(channel, text);
}

void ChildProcess::emitLine(Channel channel, const QByteArray& bytes)
{
    // Each line gets a fresh decoder, so an error cannot spread to the next line. Stateless makes
    // a character cut off at the end of the line an error instead of keeping its bytes for later.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(bytes);
    if (strict.hasError()) {
        emit decodeError(channel, QStringLiteral("Invalid UTF-8 in an output line"));
        return;
    }
    emit line(channel, text);
}

void ChildProcess::onFinished(int code, QProcess::ExitStatus status)
{
    // Whatever the child wrote last is delivered before its end.
    for (Channel channel : {Channel::Stdout, Channel::Stderr}) {
        process_.setReadChannel(channel == Channel::Stdout ? QProcess::StandardOutput : QProcess::StandardError);
        // Called even when nothing is left to read, since a last line without an ending may still
        // wait in the splitter.
        deliver(channel, process_.readAll(), true);
    }
    // Stored before the signal, so that a handler of finished can already call exitCode().
    exitCode_ = status == QProcess::NormalExit ? code : -1;
    emit finished(*exitCode_);
    // Waiters resume from the event loop, not inside QProcess's own signal:
    // one of them may delete this object.
    QMetaObject::invokeMethod(this, [this] { exit_.setValue(*exitCode_); }, Qt::QueuedConnection);
}

QCoro::Task<ProcessResult> runToEnd(ProcessSpec spec, std::function<void(Channel, const QString&)> onLine)
{
    auto child = std::make_unique<ChildProcess>(std::move(spec));
    ProcessResult result;
    QObject::connect(child.get(), &ChildProcess::line, [&result, onLine](Channel channel, const QString& text) {
        QString& target = channel == Channel::Stdout ? result.standardOutput : result.standardError;
        // Line endings come out as LF, and the last line gets one too: "a\r\nb" is collected as
        // "a\nb\n".
        target += text;
        target += QLatin1Char('\n');
        if (onLine)
            onLine(channel, text);
    });
    // Used in Chunks mode, where no line signal comes and `onLine` is therefore not called; the
    // text keeps its own line endings.
    QObject::connect(child.get(), &ChildProcess::chunk, [&result](Channel channel, const QString& text) {
        (channel == Channel::Stdout ? result.standardOutput : result.standardError) += text;
    });
    co_await child->start();
    result.exitCode = co_await child->exited();
    co_return result;
}

} // namespace vantorel::platform
