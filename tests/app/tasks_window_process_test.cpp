// The tasks window as the program runs it: a process of its own, started as
// "vantorel multi_window <id> <payload>", against the in-process devserver.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "platform/secure_storage/file_secure_storage.h"
#include "platform/window_channel/window_channel.h"
#include "platform/window_channel/window_launcher.h"
#include "support/backend/backend_harness.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace vantorel;
using platform::WindowChannel;
using testing::await;

class TasksWindowProcessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    QTemporaryDir root;
    std::unique_ptr<WindowChannel> mainChannel;

    QString dir(const char* name) const { return root.filePath(QString::fromLatin1(name)); }

    // The program's environment: this test's runtime, data and assets folders and the devserver.
    QProcessEnvironment childEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SUPABASE_URL"), harness->baseUrl());
        environment.insert(QStringLiteral("SUPABASE_ANON_KEY"), harness->anonKey().reveal());
        return environment;
    }

    // Where the program keeps the session: the file store of its data folder.
    QString sessionFile() const { return dir("data") + QStringLiteral("/Vantorel/secure_storage.json"); }

    // A program of this test, ended by its own id when the test is done with it.
    struct Child {
        QProcess process;
        ~Child()
        {
            if (process.state() != QProcess::NotRunning) {
                process.terminate();
                if (!process.waitForFinished(5000))
                    process.kill();
                process.waitForFinished(5000);
            }
        }
    };

    void startTasksWindow(Child& child, const QString& windowId, const QString& payload)
    {
        child.process.setProcessEnvironment(childEnvironment());
        child.process.setProcessChannelMode(QProcess::MergedChannels);
        child.process.start(QStringLiteral(VANTOREL_BINARY), {QStringLiteral("multi_window"), windowId, payload});
        QVERIFY(child.process.waitForStarted(5000));
        // The window takes calls as soon as its channel is open, before its bootstrap.
        QVERIFY(testing::waitFor([&] { return await(WindowChannel::isWindowOpen(windowId.toInt())); }, 15000));
    }

    static bool outputHas(Child& child, QByteArray& seen, const QByteArray& line)
    {
        return testing::waitFor([&] {
            seen += child.process.readAll();
            return seen.contains(line);
        }, 15000);
    }

private slots:
    void initTestCase()
    {
        for (const char* name : {"runtime", "data", "config", "assets", "home"})
            QVERIFY(QDir().mkpath(dir(name)));
        QFile::setPermissions(dir("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile env(dir("assets") + QStringLiteral("/.env"));
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.close();
        // Shared with every program this test starts (opened windows inherit it).
        qputenv("XDG_RUNTIME_DIR", dir("runtime").toUtf8());
        qputenv("XDG_DATA_HOME", dir("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", dir("config").toUtf8());
        qputenv("HOME", dir("home").toUtf8());
        qputenv("VANTOREL_ASSETS_DIR", dir("assets").toUtf8());
        qputenv("VANTOREL_SECURE_STORAGE", "file");
        qputenv("QT_QPA_PLATFORM", "offscreen");

        harness = std::make_unique<testing::BackendHarness>();
        qputenv("SUPABASE_URL", harness->baseUrl().toUtf8());
        qputenv("SUPABASE_ANON_KEY", harness->anonKey().reveal().toUtf8());
        mainChannel = std::make_unique<WindowChannel>(0);
        await(mainChannel->listen());
    }

    // Without a saved session the window waits its 3 seconds, says so, and
    // then answers the main window's calls; unknown calls get no answer.
    void startsSignedOutAndAnswers()
    {
        QFile::remove(sessionFile());
        Child child;
        startTasksWindow(child, QStringLiteral("7"), QStringLiteral(R"({"entry":"TASKS","projectId":"p1"})"));
        if (QTest::currentTestFailed())
            return;

        const QJsonObject openedAt{{QStringLiteral("openedAt"), QStringLiteral("2026-03-01T10:00:00+09:00")}};
        const std::optional<QJsonValue> bootstrap = await(mainChannel->invokeMethod(7, QStringLiteral("bootstrap"), openedAt));
        QVERIFY(bootstrap);
        QCOMPARE(bootstrap->toObject(), (QJsonObject{{QStringLiteral("ack"), true}}));

        const std::optional<QJsonValue> foreground = await(mainChannel->invokeMethod(
            7, QStringLiteral("request-foreground"), QJsonObject{{QStringLiteral("source"), QStringLiteral("calendar")}}));
        QVERIFY(foreground);
        QCOMPARE(foreground->toObject(), (QJsonObject{{QStringLiteral("status"), QStringLiteral("focused")}}));
        QCOMPARE(await(mainChannel->invokeMethod(7, QStringLiteral("todo-toggle"))), std::optional<QJsonValue>());

        QByteArray seen;
        QVERIFY2(outputHas(child, seen, "[TasksWindow] Window 7 opened: entry tasks, project p1\n"), seen.constData());
        QVERIFY2(seen.contains("Warning: Supabase session not restored in sub-window\n"), seen.constData());
        QVERIFY2(seen.contains("Sub-window: No authenticated user found\n"), seen.constData());
        QVERIFY(child.process.state() == QProcess::Running);
    }

    // A session saved by another window of the user is found by the new one.
    void findsTheSavedSession()
    {
        const testing::TestUser ann = harness->createUser(QStringLiteral("ann@example.com"));
        {
            backend::BackendClient client{QUrl(harness->baseUrl()), harness->anonKey()};
            client.auth().setStorage(std::make_shared<platform::FileSecureStorage>(sessionFile()));
            await(client.auth().initialize());
            await(client.auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
        }

        Child child;
        startTasksWindow(child, QStringLiteral("8"), QString());
        if (QTest::currentTestFailed())
            return;
        QByteArray seen;
        QVERIFY2(outputHas(child, seen, "Sub-window: Supabase session restored for user ann@example.com\n"),
                 seen.constData());
        QVERIFY2(outputHas(child, seen, "[TasksWindow] Window 8 opened: entry tasks, project (none)\n"), seen.constData());
        QVERIFY(!seen.contains("Warning: Supabase session not restored"));
        QVERIFY(!seen.contains("access_token"));
        QFile::remove(sessionFile());
    }

    // Opening a window starts this program again, detached, with the next free id.
    void openWindowStartsAProcess()
    {
        const platform::OpenedWindow opened = await(platform::openWindow(
            QJsonObject{{QStringLiteral("entry"), QStringLiteral("tasks")}}, {QStringLiteral(VANTOREL_BINARY)}));
        // The window this test started ends with the test, however the test ends.
        struct Ending {
            qint64 pid;
            ~Ending() { ::kill(pid_t(pid), SIGTERM); }
        } ending{opened.processId};
        QVERIFY(opened.windowId >= 1);
        QVERIFY(opened.processId > 0);
        const std::optional<QJsonValue> bootstrap =
            await(mainChannel->invokeMethod(opened.windowId, QStringLiteral("bootstrap"), QJsonObject()));
        QVERIFY(bootstrap);
        QCOMPARE(bootstrap->toObject(), (QJsonObject{{QStringLiteral("ack"), true}}));
    }
};

QTEST_GUILESS_MAIN(TasksWindowProcessTest)
#include "tasks_window_process_test.moc"
