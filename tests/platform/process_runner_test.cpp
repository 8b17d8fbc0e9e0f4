// The one runner of child processes: line splitting at every kind of line
// ending (also across chunks), strict UTF-8, raw chunks, the environment the
// child gets (without the application's private values), its working folder,
// standard input, exit codes and kills. The children are real interpreters.

#include "core/error.h"
#include "platform/processes/child_process.h"
#include "support/widgets/await.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using platform::Channel;
using platform::ChildProcess;
using platform::LineSplitter;
using platform::ProcessSpec;
using testing::await;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {
// An absolute path, so the PATH of the test run plays no part; the tests with real children need
// this interpreter installed.
const QString python = QStringLiteral("/usr/bin/python3.11");

// Leaves the extra environment and the working folder empty; a test that needs them fills them in
// on the returned value.
ProcessSpec script(const QString& code, platform::OutputMode mode = platform::OutputMode::Lines)
{
    return ProcessSpec{python, {QStringLiteral("-c"), code}, {}, {}, mode};
}

// Everything a child said, in order.
struct Recorder {
    // A child in line mode fills out and err, one in chunk mode fills chunks; undecodable output
    // goes to errors in either mode.
    QStringList out, err, chunks, errors;
    // Call it before the child starts, so that no output is missed. The slots keep a bare pointer
    // to this recorder, which must stay in place while the child can emit.
    void attach(ChildProcess& child)
    {
        QObject::connect(&child, &ChildProcess::line, [this](Channel c, const QString& text) {
            (c == Channel::Stdout ? out : err).append(text);
        });
        QObject::connect(&child, &ChildProcess::chunk, [this](Channel, const QString& text) { chunks.append(text); });
        QObject::connect(&child, &ChildProcess::decodeError,
                         [this](Channel, const QString& message) { errors.append(message); });
    }
};

// Gives the exit code; a failed start leaves as an exception from the first await. The coroutine
// keeps only the pointer, so the child must outlive the task.
QCoro::Task<int> runAll(ChildProcess* child)
{
    co_await child->start();
    co_return co_await child->exited();
}
} // namespace

class ProcessRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void splitsLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        using L = QList<QByteArray>;
        QTest::newRow("lf") << L{"a\nb\n"} << L{"a", "b"};
        QTest::newRow("crlf") << L{"a\r\nb\r\n"} << L{"a", "b"};
        QTest::newRow("cr") << L{"a\rb\r"} << L{"a", "b"};
        // The "\n" opening the second chunk completes the ending begun by "\r" and must not yield
        // an empty line between a and b.
        QTest::newRow("crlf split across chunks") << L{"a\r", "\nb\n"} << L{"a", "b"};
        QTest::newRow("cr then a new line in the next chunk") << L{"a\r", "b\n"} << L{"a", "b"};
        // "ab" is held back until "c\n" completes it to "abc"; "d" has no ending and comes out of
        // finish().
        QTest::newRow("line across chunks") << L{"ab", "c\nd"} << L{"abc", "d"};
        // Reads as "\n", "\r\n" and "\r", three endings with nothing before them, hence three
        // empty lines.
        QTest::newRow("empty lines kept") << L{"\n\r\n\r"} << L{"", "", ""};
    }
    void splitsLines()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        // One splitter takes all the chunks, since it has to remember a partial line or a trailing
        // "\r" between calls.
        LineSplitter splitter;
        QList<QByteArray> got;
        for (const QByteArray& chunk : chunks)
            got += splitter.feed(chunk);
        got += splitter.finish();
        QCOMPARE(got, lines);
    }

    // Lines from a real child: both streams, every ending, a last line
    // without one, Korean text, and an invalid line reported and skipped.
    void childLinesAndDecoding()
    {
        // Backslashes are doubled so that Python, not C++, interprets the escapes.
        ChildProcess child(script(QStringLiteral(
            "import sys\n"
            "o = sys.stdout.buffer\n"
            "o.write(b'one\\r\\ntwo\\rthree\\n'); o.flush()\n"
            "o.write(b'\\xff\\xfe bad\\n'); o.write('\\ud55c\\uae00\\n'.encode()); o.write(b'last'); o.flush()\n"
            "sys.stderr.write('warn\\n')\n"
            "sys.exit(3)\n")));
        Recorder r;
        r.attach(child);
        QCOMPARE(await(runAll(&child)), 3);
        // The invalid line is absent here and counted once in errors below, while the lines after
        // it still arrive.
        QCOMPARE(r.out, (QStringList{"one", "two", "three", QStringLiteral("한글"), "last"}));
        QCOMPARE(r.err, QStringList{"warn"});
        QCOMPARE(r.errors.size(), 1);
        QCOMPARE(child.exitCode(), std::optional<int>(3));
    }

    // Chunks keep a character cut between two writes whole.
    void childChunks()
    {
        // The character takes three bytes in UTF-8. The first is flushed alone and the pause gives
        // the parent time to read it before the other two follow.
        ChildProcess child(script(QStringLiteral("import sys, time\n"
                                                 "b = '\\ud55c'.encode()\n"
                                                 "sys.stdout.buffer.write(b'x' + b[:1]); sys.stdout.flush()\n"
                                                 "time.sleep(0.2)\n"
                                                 "sys.stdout.buffer.write(b[1:] + b'\\n'); sys.stdout.flush()\n"),
                                  platform::OutputMode::Chunks));
        Recorder r;
        r.attach(child);
        QCOMPARE(await(runAll(&child)), 0);
        // Joined before comparing, because where the chunks divide depends on timing.
        QCOMPARE(r.chunks.join(QString()), QStringLiteral("x한\n"));
        QVERIFY(r.errors.isEmpty());
    }

    // The environment over the application's, without its private values;
    // the working folder; standard input lines; pid and kill.
    void environmentFolderInputAndKill()
    {
        // Set in this process, from which the child takes its environment; the first two must be
        // held back and the third passed on.
        qputenv("SUPABASE_ANON_KEY", "anon-secret");
        qputenv("PROXY_AUTH", "user:pass");
        qputenv("VANTOREL_KEPT", "kept");
        QTemporaryDir folder;
        // get() prints None for a variable that is absent, whereas the bracketed look-ups would
        // end the script with an error.
        ProcessSpec spec = script(QStringLiteral(
            "import os, sys\n"
            "print(os.environ.get('SUPABASE_ANON_KEY'), os.environ.get('PROXY_AUTH'), os.environ['VANTOREL_KEPT'],"
            " os.environ['EXTRA'], os.getcwd(), flush=True)\n"
            "for line in sys.stdin:\n"
            "    print('got ' + line.strip(), flush=True)\n"));
        spec.environment.insert(QStringLiteral("EXTRA"), QStringLiteral("값"));
        spec.workingDirectory = folder.path();
        ChildProcess child(spec);
        Recorder r;
        r.attach(child);
        // Waits for the start only: the script reads its input until it is closed, so runAll()
        // would not return here.
        await(child.start());
        QVERIFY(child.pid() > 0);
        QVERIFY(child.isRunning());
        // The line ending is added by the call; without one the child's loop would go on waiting.
        child.writeLine(QStringLiteral("첫째"));
        QTRY_COMPARE(r.out.size(), 2);
        // getcwd() reports the path with symbolic links resolved, so the expected folder is
        // resolved too.
        QCOMPARE(r.out[0], QStringLiteral("None None kept 값 ") + QDir(folder.path()).canonicalPath());
        QCOMPARE(r.out[1], QStringLiteral("got 첫째"));
        child.kill();
        // A killed child has no exit code of its own and reports -1.
        QCOMPARE(await(child.exited()), -1);
        QVERIFY(!child.isRunning());
    }

    void startFailureThrows()
    {
        ChildProcess child(ProcessSpec{QStringLiteral("/nonexistent/program"), {}, {}, {}, {}});
        // A program that cannot be started is reported by start() itself, not through an exit
        // code.
        QVERIFY_THROWS_EXCEPTION(Error, await(child.start()));
        const platform::ProcessResult ok = await(platform::runToEnd(script(QStringLiteral("print('a'); print('b')"))));
        QCOMPARE(ok.exitCode, 0);
        // The collected output keeps its line endings, unlike the text of the line signal.
        QCOMPARE(ok.standardOutput, QStringLiteral("a\nb\n"));
    }
};

QTEST_GUILESS_MAIN(ProcessRunnerTest)
#include "process_runner_test.moc"
