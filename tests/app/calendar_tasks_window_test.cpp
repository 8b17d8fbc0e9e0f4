// "Tasks 창 분리" of the calendar screen over real processes: the program is
// started as the tasks window, a second press brings that window forward, and
// once it is closed the next press opens a new one.

#include "backend/auth/auth_client.h"
#include "core/state/provider_container.h"
#include "features/calendar/views/calendar_screen.h"
#include "platform/window_channel/window_channel.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>

using namespace vantorel;
using platform::WindowChannel;
using testing::await;
using testing::waitFor;

// One set of folders, one backend and one main channel serve the whole run. Members are destroyed
// in reverse order, so the channel goes first, then the backend, and the temporary folder that
// holds their files last.
class CalendarTasksWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir root;
    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<WindowChannel> mainChannel;

    QString path(const char* name) const { return root.filePath(QString::fromLatin1(name)); }

    // The tasks windows started so far, by process id (the wrapper writes its
    // own id and then becomes the program).
    QList<qint64> started() const
    {
        // Before the first start the file does not exist, the open fails and the list is empty.
        // The final newline leaves an empty piece after the split, which is skipped: "41\n57\n"
        // gives 41 and 57.
        QFile file(path("pids"));
        QList<qint64> pids;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    pids << line.trimmed().toLongLong();
        return pids;
    }

    bool open(int windowId) { return await(WindowChannel::isWindowOpen(windowId)); }

private slots:
    void initTestCase()
    {
        for (const char* name : {"runtime", "data", "config", "assets", "home"})
            QVERIFY(QDir().mkpath(path(name)));
        // The XDG rules require the runtime folder to be accessible to its owner alone.
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Start-up ends when this file is missing, so an empty one is enough here. The backend's
        // address and key come from the process environment set further down.
        QFile env(path("assets") + QStringLiteral("/.env"));
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.close();
        // These are set before the channel or the screen exists, so nothing in this process picks
        // up the user's real folders.
        qputenv("XDG_RUNTIME_DIR", path("runtime").toUtf8());
        qputenv("XDG_DATA_HOME", path("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", path("config").toUtf8());
        qputenv("HOME", path("home").toUtf8());
        qputenv("VANTOREL_ASSETS_DIR", path("assets").toUtf8());
        qputenv("VANTOREL_SECURE_STORAGE", "file");

        QFile wrapper(path("tasks-window"));
        QVERIFY(wrapper.open(QIODevice::WriteOnly));
        // Appending keeps one line per start, which lets the tests count launches. The exec keeps
        // the shell's process id, so the recorded number can later be used to signal the program
        // itself, and "$@" hands on the arguments unchanged.
        wrapper.write("#!/bin/sh\necho $$ >> '" + path("pids").toUtf8() + "'\nexec '" VANTOREL_BINARY "' \"$@\"\n");
        wrapper.close();
        wrapper.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        harness = std::make_unique<testing::BackendHarness>();
        qputenv("SUPABASE_URL", harness->baseUrl().toUtf8());
        qputenv("SUPABASE_ANON_KEY", harness->anonKey().reveal().toUtf8());
        QVERIFY(connectApp(*harness));
        // The test process plays the main window under id 0 and is already listening before a
        // tasks window is started.
        mainChannel = std::make_unique<WindowChannel>(0);
        await(mainChannel->listen());
    }

    void cleanupTestCase()
    {
        // The window opened by the last press is still running when the tests end, so it has to be
        // stopped here.
        for (qint64 pid : started())
            ::kill(pid_t(pid), SIGTERM);
        testing::disconnectApp();
    }

    void twiceBringsTheSameWindowForward()
    {
        testing::AppContainer container;
        calendar::CalendarScreen screen(container);
        screen.resize(1280, 800);
        screen.setTasksWindowLaunchOptions({path("tasks-window"), std::chrono::milliseconds(20000)});
        screen.show();
        auto* button = testing::findChild<QToolButton>(&screen, "openTasksWindow");
        QVERIFY(button);
        QCOMPARE(button->toolTip(), QStringLiteral("Tasks 창 분리"));

        button->click();
        // The limit is longer than the 20 seconds given in the launch options, since a whole
        // process has to start before the id is known.
        QVERIFY(waitFor([&] { return screen.tasksWindowId().has_value(); }, 30000));
        // The id is copied because the screen's own value is expected to change once a new window
        // replaces this one.
        const int first = *screen.tasksWindowId();
        QVERIFY(open(first));
        QCOMPARE(started().size(), 1);

        button->click();
        // There is no event to wait for when nothing should happen. The fixed pause gives a
        // mistaken second launch time to write its process id.
        QTest::qWait(2000);
        QCOMPARE(started().size(), 1);
        QCOMPARE(screen.tasksWindowId(), std::optional(first));

        // The user closes the window; the next press opens a new one.
        ::kill(pid_t(started().first()), SIGTERM);
        // The old window must be gone from the channel before the next press, or that press could
        // still find it and bring it forward.
        QVERIFY(waitFor([&] { return !open(first); }, 10000));
        button->click();
        // The wrapper writes its id before it becomes the program, so a second line only proves a
        // launch. The next wait covers the window itself: an id still naming the closed window
        // fails the open check, and an empty one is never dereferenced.
        QVERIFY(waitFor([&] { return started().size() == 2; }, 10000));
        QVERIFY(waitFor([&] { return screen.tasksWindowId() && open(*screen.tasksWindowId()); }, 30000));
        QVERIFY(started()[1] != started()[0]);
    }
};

QTEST_MAIN(CalendarTasksWindowTest)
#include "calendar_tasks_window_test.moc"
