// The main window's answers to the tasks window, over the real window channel,
// and the project list they reload, against the devserver; and a second start
// of the program with a link, which hands the link to the running main window.

#include "app/main_window_method_handler.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/url_state_provider.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/tasks_window_app.h"
#include "platform/window_channel/window_channel.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using calendar::ProjectModel;
using calendar::projectsStreamProvider;
using platform::WindowChannel;
using testing::await;
using testing::waitFor;
using Projects = state::AsyncValue<QList<ProjectModel>>;

namespace {
const QString password = QStringLiteral("password-123");

QStringList titles(const Projects& projects)
{
    QStringList out;
    if (const QList<ProjectModel>* list = projects.valueOrNull())
        for (const ProjectModel& p : *list)
            out << p.title;
    return out;
}
} // namespace

class MainWindowHandlerTest : public QObject {
    Q_OBJECT

    QTemporaryDir runtime;
    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann;
    testing::TestUser bob;

    QString insertProject(const testing::TestUser& creator, const QString& title, const QString& collaborators,
                          const QString& createdAt)
    {
        return harness
            ->sql(QStringLiteral("insert into public.projects (title, creator_id, collaborators, created_at) "
                                 "values ($1, $2::uuid, $3::uuid[], $4::timestamptz) returning id::text"),
                  {title, creator.id, collaborators, createdAt})
            .text(0, 0);
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        QVERIFY(connectApp(*harness));
    }

    void cleanupTestCase() { testing::disconnectApp(); }

    // While nobody is signed in the list stays unread; once someone is, it
    // holds their own projects first, then those shared with them, each with
    // its todos in the order they were made.
    void projectList()
    {
        testing::AppContainer container;
        Projects latest = container.watch(projectsStreamProvider, nullptr, [&latest](const Projects& v) { latest = v; });
        QTest::qWait(300);
        QVERIFY(latest.isLoading() && !latest.hasValue());

        const QString shared = insertProject(bob, QStringLiteral("같이 하는 일"), QStringLiteral("{%1}").arg(ann.id),
                                             QStringLiteral("2026-01-01T00:00:00Z"));
        const QString own = insertProject(ann, QStringLiteral("오늘의 할일"), QStringLiteral("{}"),
                                          QStringLiteral("2026-01-02T00:00:00Z"));
        insertProject(bob, QStringLiteral("bob only"), QStringLiteral("{}"), QStringLiteral("2026-01-03T00:00:00Z"));
        harness->sql(QStringLiteral("insert into public.project_todos (project_id, content, created_at) values "
                                    "($1::uuid, 'second', '2026-01-05T00:00:00Z'), ($1::uuid, 'first', '2026-01-04T00:00:00Z')"),
                     {own});

        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(password)));
        QVERIFY(waitFor([&] { return titles(latest).size() == 2; }));
        QCOMPARE(titles(latest), (QStringList{QStringLiteral("오늘의 할일"), QStringLiteral("같이 하는 일")}));
        const QList<ProjectModel> list = latest.value();
        QCOMPARE(list.at(0).todos.size(), 2);
        QCOMPARE(list.at(0).todos.at(0).content, QStringLiteral("first"));
        QCOMPARE(list.at(0).todos.at(1).content, QStringLiteral("second"));
        QCOMPARE(list.at(1).id, shared);
        QCOMPARE(list.at(1).collaborators, QStringList{ann.id});

        // A change of a projects row reaches the list by itself.
        harness->sql(QStringLiteral("update public.projects set title = '오늘의 할일!' where id = $1::uuid"), {own});
        QVERIFY(waitFor([&] { return titles(latest).value(0) == QStringLiteral("오늘의 할일!"); }));

        await(testing::appClient().auth().signOut());
    }

    // "todo-toggle" and "tasks-mutated" reload the list (todo changes reach it
    // no other way) and are acknowledged; "request-focus" brings the main
    // window forward; other calls get no answer and change nothing.
    void answersTheTasksWindow()
    {
        await(testing::appClient().auth().signInWithPassword(bob.email, Secret(password)));
        const QString project = insertProject(bob, QStringLiteral("bob's"), QStringLiteral("{}"),
                                              QStringLiteral("2026-02-01T00:00:00Z"));

        testing::AppContainer container;
        Projects latest = container.watch(projectsStreamProvider, nullptr, [&latest](const Projects& v) { latest = v; });
        const auto todoCount = [&latest, &project] {
            if (const QList<ProjectModel>* list = latest.valueOrNull())
                for (const ProjectModel& p : *list)
                    if (p.id == project)
                        return p.todos.size();
            return qsizetype(-1);
        };
        QVERIFY(waitFor([&] { return todoCount() >= 0; }));

        QMainWindow window;
        WindowChannel main(0);
        await(main.listen());
        main.setMethodHandler(app::mainWindowMethodHandler(container, &window));
        // The tasks window's side, in a container of its own as in its own process.
        WindowChannel tasks(5);
        await(tasks.listen());
        testing::AppContainer tasksContainer;
        calendar::TasksWindowApp tasksApp(5, MultiWindowPayload{5, MultiWindowEntry::tasks, std::nullopt}, tasksContainer,
                                          tasks);

        const auto call = [&tasks](const char* method, const QJsonObject& arguments) {
            return await(tasks.invokeMethod(0, QString::fromLatin1(method), arguments));
        };
        const QJsonObject ack{{QStringLiteral("status"), QStringLiteral("ack")}};

        harness->sql(QStringLiteral("insert into public.project_todos (project_id, content) values ($1::uuid, 'a')"), {project});
        QTest::qWait(300);
        QCOMPARE(todoCount(), qsizetype(0));
        const std::optional<QJsonValue> toggled = await(tasksApp.notifyTodoToggled(QStringLiteral("t1"), true));
        QVERIFY(toggled);
        QCOMPARE(toggled->toObject(), ack);
        QVERIFY(waitFor([&] { return todoCount() == 1; }));

        harness->sql(QStringLiteral("insert into public.project_todos (project_id, content) values ($1::uuid, 'b')"), {project});
        const std::optional<QJsonValue> mutated = await(tasksApp.notifyTasksMutated());
        QVERIFY(mutated);
        QCOMPARE(mutated->toObject(), ack);
        QVERIFY(waitFor([&] { return todoCount() == 2; }));

        QVERIFY(!window.isVisible());
        const std::optional<QJsonValue> focused = await(tasksApp.requestMainWindowFocus());
        QVERIFY(focused);
        QCOMPARE(focused->toObject(), (QJsonObject{{QStringLiteral("status"), QStringLiteral("focused")}}));
        QVERIFY(window.isVisible());

        harness->sql(QStringLiteral("insert into public.project_todos (project_id, content) values ($1::uuid, 'c')"), {project});
        QCOMPARE(call("bootstrap", {}), std::optional<QJsonValue>());
        QCOMPARE(call("todo_toggle", {}), std::optional<QJsonValue>());
        QVERIFY(waitFor([&] { return todoCount() == 2; }));
        QCOMPARE(todoCount(), qsizetype(2));
    }

    // The program started again with "--url=" while a main window runs: the
    // link reaches that window as if it had started with it, and the second
    // start ends without a window of its own. A link outside the release site
    // is refused there.
    void aSecondStartHandsItsLinkOver_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("kept");
        QTest::newRow("reset link") << QStringLiteral("http://127.0.0.1:9/site/reset-password?code=abc") << true;
        QTest::newRow("another site") << QStringLiteral("http://127.0.0.1:8/reset-password?code=abc") << false;
    }
    void aSecondStartHandsItsLinkOver()
    {
        QFETCH(QString, link);
        QFETCH(bool, kept);
        qputenv("RELEASE_SITE_BASE_URL", "http://127.0.0.1:9/site");
        testing::AppContainer container;
        QMainWindow window;
        WindowChannel main(0);
        await(main.listen());
        main.setMethodHandler(app::mainWindowMethodHandler(container, &window));

        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedChannels);
        second.start(QStringLiteral(VANTOREL_BINARY), {QStringLiteral("--url=") + link});
        QVERIFY(second.waitForStarted(5000));
        // The main window answers from this event loop meanwhile.
        const bool ended = waitFor([&] { return second.state() == QProcess::NotRunning; }, 30000);
        if (!ended) {
            second.kill();
            second.waitForFinished(5000);
        }
        qunsetenv("RELEASE_SITE_BASE_URL");
        QVERIFY(ended);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(container.read(common::urlStateProvider), kept ? std::optional(link) : std::nullopt);
        QCOMPARE(window.isVisible(), kept);
    }
};

QTEST_MAIN(MainWindowHandlerTest)
#include "main_window_handler_test.moc"
