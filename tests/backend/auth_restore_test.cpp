// Two processes over one file secure store, as the main window and a tasks
// window share the saved session. The second process is this binary started
// again with --restore-session: it restores the session, asks the server who
// it is, and prints a one-line JSON report (never a token) on stdout.

// Designated initializers below leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "auth_test_support.h"
#include "platform/secure_storage/file_secure_storage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace vantorel;
using namespace vantorel::backend;
using namespace vantorel::testing;
using namespace vantorel::testing::authhttp;
using Kind = vantorel::backend::AuthEventKind;

namespace {

const char* kHelperFlag = "--restore-session";
const char* kAnonKeyVariable = "VANTOREL_TEST_ANON_KEY"; // the key stays out of the command line

// Gathers the report step by step. An exception ends the steps and is added as "error", so what
// was found before it is kept. The client is held by pointer across the suspensions and must
// outlive the task; runSecondProcess sees to that by waiting for it.
QCoro::Task<QJsonObject> restoreAndReport(BackendClient* client)
{
    QJsonObject report;
    try {
        co_await client->auth().initialize();
        const std::optional<AuthEvent> event = client->auth().latestEvent();
        report.insert(QLatin1String("event"), event ? authEventName(event->kind) : QString());
        // Left out when there is no session: the sign-out test takes the missing entry as the sign
        // that nothing was restored.
        if (event && event->session)
            report.insert(QLatin1String("user_id"), event->session->user.id);
        BackendRequest me;
        me.path = QLatin1String("/auth/v1/user");
        // The request names no token itself, so the status shows what the client added to it: 200
        // with a restored session's token, 401 with the project key alone.
        const HttpResponse answer = co_await client->send(std::move(me));
        report.insert(QLatin1String("user_status"), answer.status);
    } catch (const std::exception& e) {
        report.insert(QLatin1String("error"), QString::fromUtf8(e.what()));
    }
    co_return report;
}

int runSecondProcess(const QString& projectUrl, const QString& storeFile)
{
    // The storage is set before the restore starts, or initialize() would not read the shared
    // file. waitFor then runs this process's event loop until the report is ready.
    BackendClient client{QUrl(projectUrl), Secret(qEnvironmentVariable(kAnonKeyVariable))};
    client.auth().setStorage(std::make_shared<platform::FileSecureStorage>(storeFile));
    const QJsonObject report = QCoro::waitFor(restoreAndReport(&client));
    const QByteArray line = QJsonDocument(report).toJson(QJsonDocument::Compact) + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return report.contains(QLatin1String("error")) ? 1 : 0;
}

} // namespace

// Plays the first process itself and starts the second as a child. The two share nothing but the
// store file and the server, which runs in this process.
class AuthRestoreTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    QTemporaryDir dir;

    // Named after the running test function: calls within one test give the same path, as both
    // processes need, while another test starts with a file of its own.
    QString storeFile() const { return dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + ".json"); }

    // Runs the second process; the server answers it from this event loop meanwhile.
    QJsonObject secondProcess()
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kAnonKeyVariable, harness->anonKey().reveal());
        process.setProcessEnvironment(env);
        // The child's error output goes straight to this process's own, so its standard output can
        // be read for the report.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QSignalSpy finished(&process, &QProcess::finished);
        process.start(QCoreApplication::applicationFilePath(), {kHelperFlag, harness->baseUrl(), storeFile()});
        // Waiting on the signal keeps this event loop running. A blocking waitForFinished() here
        // would stop the server that the child is asking, and the child could not finish. After 60
        // seconds the child is killed and an empty report returned.
        if (!finished.wait(60'000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        // The report is the last line, so anything printed before it is skipped. Without the trim,
        // its closing newline would make the last piece empty.
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        return QJsonDocument::fromJson(lines.last()).object();
    }
    std::optional<Session> storedSession(BackendClient& client)
    {
        platform::FileSecureStorage file(storeFile());
        // A failed read and a missing entry both end as nullopt here. The file is read through a
        // storage object of its own, so the result is what is on disk and not what the client
        // remembers.
        const std::optional<Secret> text = settle(file.read(client.auth().storageKey())).value.value_or(std::nullopt);
        if (!text)
            return std::nullopt;
        return Session::fromJson(QJsonDocument::fromJson(text->reveal().toUtf8()).object());
    }
    std::unique_ptr<BackendClient> firstProcessClient()
    {
        auto c = harness->anonClient();
        c->auth().setStorage(std::make_shared<platform::FileSecureStorage>(storeFile()));
        return c;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        harness = std::make_unique<BackendHarness>(HarnessOptions{.autoConfirm = false});
    }

    void secondProcessRestoresTheSavedSession()
    {
        const TestUser user = harness->createUser("shared@example.com");
        auto first = firstProcessClient();
        const Settled<Session> signedIn = settle(first->auth().signInWithPassword(user.email, Secret("password-123")));
        QVERIFY(signedIn.ok());

        // The first client is still signed in while the child starts, so both use the same session
        // at once.
        const QJsonObject report = secondProcess();
        QCOMPARE(report.value("error").toString(), QString());
        QCOMPARE(report.value("event").toString(), QStringLiteral("INITIAL_SESSION"));
        QCOMPARE(report.value("user_id").toString(), user.id);
        QCOMPARE(report.value("user_status").toInt(), 200);
        QCOMPARE(storedSession(*first)->refreshToken, signedIn.value->refreshToken); // valid: restored as it was
    }

    void aRefreshByTheOtherProcessIsAdopted()
    {
        const TestUser user = harness->createUser("rotated@example.com");
        auto first = firstProcessClient();
        const Session mine = *settle(first->auth().signInWithPassword(user.email, Secret("password-123"))).value;
        // The stored copy has expired: the second process refreshes it at start.
        Session expired = mine;
        // Changes the file behind the first client's back: in memory that client still has its
        // session with the original expiry and the token that the child is about to use up.
        expired.expiresAt = QDateTime::currentSecsSinceEpoch() - 10;
        platform::FileSecureStorage file(storeFile());
        QVERIFY(settleDone(file.write(first->auth().storageKey(), Secret(QString::fromUtf8(QJsonDocument(expired.toJson()).toJson())))).ok());

        const QJsonObject report = secondProcess();
        QCOMPARE(report.value("user_status").toInt(), 200);
        const Session rotated = *storedSession(*first);
        QVERIFY(!(rotated.refreshToken == mine.refreshToken));

        // Long after: presenting the used token now would end the session of both.
        harness->sql("UPDATE auth.refresh_tokens SET revoked_at = revoked_at - interval '1 minute' WHERE revoked");
        AuthEventLog log(first->auth());
        const Settled<Session> refreshed = settle(first->auth().refreshSession());
        QVERIFY2(refreshed.ok(), qPrintable(refreshed.code()));
        // The first client must notice the newer session in the file and take it over instead of
        // sending its own used token, so it ends up with exactly the child's token. Listeners
        // still get TokenRefreshed, because the tokens did change for this client.
        QCOMPARE(refreshed.value->refreshToken, rotated.refreshToken);
        QCOMPARE(log.kinds(), (QList<Kind>{Kind::SignedIn, Kind::TokenRefreshed}));
        QCOMPARE(send(*harness, {.method = "GET", .route = "user", .bearer = first->accessToken()}).status, 200);
        // Two rows: one token from the sign-in and one from the child's refresh. A third would
        // mean that the first client had refreshed as well.
        QCOMPARE(harness->sql("SELECT count(*) FROM auth.refresh_tokens WHERE user_id = $1::uuid", {user.id}).text(0, 0), QStringLiteral("2"));
    }

    void aSignOutReachesTheNextStart()
    {
        const TestUser user = harness->createUser("leaving@example.com");
        auto first = firstProcessClient();
        QVERIFY(settle(first->auth().signInWithPassword(user.email, Secret("password-123"))).ok());
        QVERIFY(settleDone(first->auth().signOut()).ok());

        // The sign-out emptied the shared file, so the child still reports its initial event, but
        // without a user.
        const QJsonObject report = secondProcess();
        QCOMPARE(report.value("event").toString(), QStringLiteral("INITIAL_SESSION"));
        QVERIFY(!report.contains("user_id"));
        QCOMPARE(report.value("user_status").toInt(), 401); // asked with the project key only
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child's role needs four arguments: program, flag, server address and store file. It is
    // checked before QTest sees the arguments, which would take the flag for an option of its own.
    if (argc == 4 && qstrcmp(argv[1], kHelperFlag) == 0)
        return runSecondProcess(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    AuthRestoreTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "auth_restore_test.moc"
