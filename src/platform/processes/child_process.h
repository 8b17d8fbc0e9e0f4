#pragma once

#include "core/async/completion.h"
#include "platform/processes/line_splitter.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

namespace vantorel::platform {

enum class OutputMode {
    Lines,  // strict UTF-8 lines, split at LF, CR LF or CR
    Chunks, // UTF-8 text as it arrives, without splitting
};

enum class Channel { Stdout, Stderr };

// What to start: a program and its argument list (never a command shell),
// variables set over the application's environment, and a working folder
// (empty: the application's).
struct ProcessSpec {
    QString program;
    QStringList arguments;
    QHash<QString, QString> environment;
    QString workingDirectory;
    OutputMode output = OutputMode::Lines;
};

// The variables the application reads for itself (its backend key, proxy
// credentials): no child process gets them.
const QStringList& privateVariables();
// The application's environment without those: what every child starts from.
QProcessEnvironment childEnvironment(const QHash<QString, QString>& overrides = {});

// One child process of the workspace. Its output arrives as signals, decoded
// by the spec's mode; a line or chunk that is no valid UTF-8 is reported as
// decodeError instead. Destroying it kills a child that still runs.
class ChildProcess : public QObject {
    Q_OBJECT
public:
    explicit ChildProcess(ProcessSpec spec, QObject* parent = nullptr);
    ~ChildProcess() override;

    // Starts the child; throws vantorel::Error when it cannot be started.
    QCoro::Task<> start();

    qint64 pid() const;
    bool isRunning() const;
    // The exit code once the child has ended; -1 for one that was killed or crashed.
    std::optional<int> exitCode() const;

    // Writes the text and a line feed to the child's standard input.
    void writeLine(const QString& line);
    void closeInput();
    void kill();
    // Sends SIGINT where the platform has signals; elsewhere it kills.
    void interrupt();

    // Waits for the end; gives the exit code (-1 for a kill or crash). The
    // finished signal comes first; a handler of it must not delete this object
    // (deleteLater is fine), an awaiting coroutine may.
    QCoro::Task<int> exited();

signals:
    void line(vantorel::platform::Channel channel, const QString& text);
    void chunk(vantorel::platform::Channel channel, const QString& text);
    void decodeError(vantorel::platform::Channel channel, const QString& message);
    void finished(int exitCode);

private:
    struct Stream {
        LineSplitter splitter;
        QStringDecoder decoder{QStringDecoder::Utf8};
    };
    void read(Channel channel);
    void deliver(Channel channel, const QByteArray& bytes, bool last);
    void emitLine(Channel channel, const QByteArray& bytes);
    void onFinished(int code, QProcess::ExitStatus status);

    ProcessSpec spec_;
    QProcess process_;
    Stream out_;
    Stream err_;
    async::Completion<int> exit_;
    std::optional<int> exitCode_;
};

// The outcome of a child that ran to its end.
struct ProcessResult {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// Starts the child, waits for its end and collects both streams as text;
// `onLine`, when given, sees each output line as it comes. Throws when the
// child cannot start.
QCoro::Task<ProcessResult> runToEnd(ProcessSpec spec, std::function<void(Channel, const QString&)> onLine = {});

} // namespace vantorel::platform
