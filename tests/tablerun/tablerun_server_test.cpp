// Drives the real tablerun through a table of request and reply cases.
//
// One tablerun serves the whole table, row after row, the way the client uses it:
// each row writes one request line and reads exactly one reply line, so an extra or
// missing reply anywhere shows up as a mismatch. Rows that depend on an earlier row
// (namespaces, restored state) follow it directly. The table is in cases.cpp.
#include "cases.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifndef TABLERUN_PATH
#error "TABLERUN_PATH must name the tablerun executable"
#endif

using namespace tablerun_test;

namespace {

// Guards against a hung tablerun; never a timing assertion.
constexpr int kWaitMs = 120'000;

// A running tablerun and its reply lines.
class Tablerun {
public:
    bool start(const QString& workingDirectory = {}, const QByteArray& maxOutputBytes = {})
    {
        if (!workingDirectory.isEmpty())
            process_.setWorkingDirectory(workingDirectory);
        if (!maxOutputBytes.isNull()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("TABLERUN_MAX_OUTPUT_BYTES"), QString::fromLatin1(maxOutputBytes));
            process_.setProcessEnvironment(environment);
        }
        process_.start(QStringLiteral(TABLERUN_PATH), {});
        return process_.waitForStarted(kWaitMs);
    }

    void write(const QByteArray& bytes) { process_.write(bytes); }

    // The next reply line without its line break; a null array when none came.
    QByteArray readReply()
    {
        while (!process_.canReadLine()) {
            if (process_.state() != QProcess::Running || !process_.waitForReadyRead(kWaitMs)) {
                if (!process_.canReadLine())
                    return {};
            }
        }
        QByteArray line = process_.readLine();
        line.chop(1); // "\n"
        return line;
    }

    QByteArray roundTrip(const QByteArray& line)
    {
        write(line + "\n");
        return readReply();
    }

    // Closes standard input and waits for the exit; true when tablerun ended.
    bool finish()
    {
        process_.closeWriteChannel();
        return process_.waitForFinished(kWaitMs);
    }

    QProcess& process() { return process_; }

private:
    QProcess process_;
};

} // namespace

class TablerunServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cases_data();
    void cases();
    void lineBreaksOfEveryKind();
    void pipelinedRequestsAnswerInOrder();
    void largeOutput();
    void outputPastTheLimitIsCut_data();
    void outputPastTheLimitIsCut();
    void defaultLimit();
    void cleanupTestCase();
    void manyOutputLines();
    void largeRequest();
    void endOfInputExitsCleanly(); // last on the shared tablerun: ends it
    void endOfInputWithoutRequests();
    void lastLineWithoutLineBreak();
    void clientThatStopsReading();
    void endOfInputWithAThreadLeftRunning();

private:
    QTemporaryDir workDir_;
    QString canonicalWorkDir_;
    Tablerun server_;
    Tablerun limited_;
    QList<QByteArray> stderrMarkers_;
};

void TablerunServerTest::initTestCase()
{
    QVERIFY(workDir_.isValid());
    canonicalWorkDir_ = QDir(workDir_.path()).canonicalPath();
    QVERIFY2(server_.start(canonicalWorkDir_), "tablerun did not start");
}

void TablerunServerTest::cases_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Expect>("expect");
    for (const Case& c : protocolCases(canonicalWorkDir_))
        QTest::newRow(c.name) << c.line << c.expect;
}

void TablerunServerTest::cases()
{
    QFETCH(QByteArray, line);
    QFETCH(Expect, expect);
    const QByteArray reply = server_.roundTrip(line);
    verifyReply(reply, expect);
    if (QTest::currentTestFailed())
        return;
    // Normal replies keep non-ASCII as it is; rejections are pure ASCII.
    if (reply.contains("\"error\": \"Base64 decode error: ") || reply.startsWith("{\"id\": \"error\""))
        QVERIFY2(isAscii(reply), reply.constData());
    stderrMarkers_ += expect.stderrMarkers;
}

void TablerunServerTest::lineBreaksOfEveryKind()
{
    // LF, CR LF and a lone CR each end one line; CR LF is not two lines.
    server_.write("{\"id\": \"lf\"}\n{\"id\": \"crlf\"}\r\n{\"id\": \"cr\"}\r{\"id\": \"last\"}\n");
    for (const char* id : {"lf", "crlf", "cr", "last"}) {
        const QByteArray reply = server_.readReply();
        QCOMPARE(reply, successLine("\"" + QByteArray(id) + "\"", "\"\""));
    }
}

void TablerunServerTest::pipelinedRequestsAnswerInOrder()
{
    // Written all at once; answered one at a time in the order sent.
    constexpr int kCount = 50;
    QByteArray batch;
    for (int i = 0; i < kCount; ++i)
        batch += request(i, QStringLiteral("print(%1 * %1)").arg(i)) + "\n";
    server_.write(batch);
    for (int i = 0; i < kCount; ++i)
        QCOMPARE(server_.readReply(), successLine(QByteArray::number(i), "\"" + QByteArray::number(i * i) + "\\n\""));
}

void TablerunServerTest::largeOutput()
{
    // 8 MB of ASCII and 3 MB of UTF-8 Korean, one reply each.
    const QByteArray ascii = server_.roundTrip(request("big", "print('x' * 8_000_000)"));
    QCOMPARE(ascii, successLine("\"big\"", "\"" + QByteArray(8'000'000, 'x') + "\\n\""));

    const QByteArray korean = server_.roundTrip(request("big-ko", "print('\uAC00' * 1_000_000, end='')"));
    QCOMPARE(korean, successLine("\"big-ko\"", "\"" + QString(1'000'000, QChar(0xAC00)).toUtf8() + "\""));
}

void TablerunServerTest::outputPastTheLimitIsCut_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QJsonValue>("error");
    const QString notice = QStringLiteral("\n[tablerun: output cut at 1000 bytes]\n");
    const QString x(1000, QLatin1Char('x'));
    QTest::newRow("one large print") << "print('x' * 5000)" << x + notice << QJsonValue();
    QTest::newRow("many small prints") << "for i in range(2000):\n    print('x', end='')" << x + notice << QJsonValue();
    QTest::newRow("exactly the limit") << "print('x' * 999)" << QString(999, QLatin1Char('x')) + QLatin1Char('\n') << QJsonValue();
    QTest::newRow("cut at a whole character") << "print('\uAC00' * 1000, end='')" << QString(333, QChar(0xAC00)) + notice << QJsonValue();
    QTest::newRow("written around the write method") << "import io, sys\nio.StringIO.write(sys.stdout, 'x' * 3000)" << x + notice
                                                    << QJsonValue();
    QTest::newRow("standard error") << "import sys\nsys.stderr.write('e' * 3000)\nprint('ok')" << "ok\n"
                                    << QJsonValue(QStringLiteral("Warning: ") + QString(1000, QLatin1Char('e')) + notice);
    QTest::newRow("the next request has its own limit") << "print('y' * 10)" << "yyyyyyyyyy\n" << QJsonValue();
}

void TablerunServerTest::outputPastTheLimitIsCut()
{
    QFETCH(QString, code);
    QFETCH(QString, output);
    QFETCH(QJsonValue, error);
    // One tablerun with a limit of 1000 bytes serves the rows in turn.
    if (limited_.process().state() != QProcess::Running)
        QVERIFY(limited_.start({}, "1000"));
    const QJsonObject reply = QJsonDocument::fromJson(limited_.roundTrip(request("cut", code))).object();
    QCOMPARE(reply.value("output").toString(), output);
    QCOMPARE(reply.value("error"), error);
}

void TablerunServerTest::defaultLimit()
{
    // 16 MiB, also when the setting is not a number of bytes.
    Tablerun server;
    QVERIFY(server.start({}, "sixteen"));
    const QJsonObject reply = QJsonDocument::fromJson(server.roundTrip(request("big", "print('x' * 20_000_000)"))).object();
    const QString output = reply.value("output").toString();
    QCOMPARE(output.size(), 16 * 1024 * 1024 + 42);
    QVERIFY(output.endsWith(QStringLiteral("x\n[tablerun: output cut at 16777216 bytes]\n")));
    QVERIFY(server.finish());
}

void TablerunServerTest::cleanupTestCase()
{
    if (limited_.process().state() == QProcess::Running)
        QVERIFY(limited_.finish());
}

void TablerunServerTest::manyOutputLines()
{
    const QByteArray raw = server_.roundTrip(request("lines", "for i in range(200_000):\n    print(i)"));
    const QJsonObject reply = QJsonDocument::fromJson(raw).object();
    QCOMPARE(reply.value("id").toString(), QStringLiteral("lines"));
    QVERIFY(reply.value("error").isNull());
    const QStringList lines = reply.value("output").toString().split('\n');
    QCOMPARE(lines.size(), 200'001); // the last line break leaves an empty tail
    QCOMPARE(lines.first(), QStringLiteral("0"));
    QCOMPARE(lines.at(199'999), QStringLiteral("199999"));
    QVERIFY(lines.last().isEmpty());
}

void TablerunServerTest::largeRequest()
{
    const QString payload(4'000'000, QChar('a'));
    const QByteArray reply = server_.roundTrip(clientRequest("req_big", "s = '" + payload + "'\nprint(len(s))"));
    QCOMPARE(reply, successLine("\"req_big\"", "\"4000000\\n\""));
}

void TablerunServerTest::endOfInputExitsCleanly()
{
    // A last request, then end of input: exit code 0 and nothing more on standard output.
    QCOMPARE(server_.roundTrip(request("final", "print('bye')")), successLine("\"final\"", "\"bye\\n\""));
    QVERIFY2(server_.finish(), "tablerun did not end at the end of input");
    QCOMPARE(server_.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server_.process().exitCode(), 0);
    QCOMPARE(server_.process().readAllStandardOutput(), QByteArray());

    // What user code and its children printed went to standard error instead.
    const QByteArray stderrText = server_.process().readAllStandardError();
    for (const QByteArray& marker : std::as_const(stderrMarkers_))
        QVERIFY2(stderrText.contains(marker), marker.constData());
}

void TablerunServerTest::endOfInputWithoutRequests()
{
    Tablerun server;
    QVERIFY(server.start());
    QVERIFY(server.finish());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QCOMPARE(server.process().readAllStandardOutput(), QByteArray()); // no ready line, nothing at all
    QCOMPARE(server.process().readAllStandardError(), QByteArray());  // and nothing of its own on stderr
}

void TablerunServerTest::lastLineWithoutLineBreak()
{
    Tablerun server;
    QVERIFY(server.start());
    server.write(request(1, "print(1)")); // no line break before the end of input
    QVERIFY(server.finish());
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QCOMPARE(server.process().readAllStandardOutput(), successLine("1", "\"1\\n\"") + "\n");
}

void TablerunServerTest::clientThatStopsReading()
{
    // The reader of tablerun's output is gone before the replies come, so writing them
    // fails: tablerun neither dies of SIGPIPE nor stops at the failure; it goes on to the
    // end of input and exits normally.
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" | true; exit ${PIPESTATUS[0]}"), QStringLiteral(TABLERUN_PATH)});
    QVERIFY(shell.waitForStarted(kWaitMs));
    shell.write(request(1, "print('x' * 1_000_000)") + "\n" + request(2, "print(2)") + "\n");
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(kWaitMs));
    QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shell.exitCode(), 0);
}

void TablerunServerTest::endOfInputWithAThreadLeftRunning()
{
    // A snippet leaves a thread that never ends; the end of input still ends tablerun.
    Tablerun server;
    QVERIFY(server.start());
    QCOMPARE(server.roundTrip(request(1, "import threading\nthreading.Thread(target=threading.Event().wait).start()")),
             successLine("1", "\"\""));
    QVERIFY2(server.finish(), "tablerun waited for the thread");
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QCOMPARE(server.process().readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TablerunServerTest)
#include "tablerun_server_test.moc"
