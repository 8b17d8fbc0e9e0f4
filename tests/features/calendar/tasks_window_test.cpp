// The tasks window over the real window channel: its todo panel on the
// devserver's projects, its answers to the main window, and the main window
// reloading its list after each change made here.

#include "app/main_window_method_handler.h"
#include "backend/auth/auth_client.h"
#include "common/widgets/snack_bar.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/tasks_window_app.h"
#include "features/calendar/views/widgets/today_todo_panel.h"
#include "platform/window_channel/window_channel.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;

namespace {
// Shared by user creation and sign-in, which must agree.
const QString password = QStringLiteral("password-123");
// The channel id of the tasks window. It comes back in its messages, as in tasks-mutated
// {"windowId":5}.
constexpr int tasksWindowId = 5;
} // namespace

// Two windows are played in one process: each has its own container and channel, and both work on
// the same devserver. The main side runs the real method handler behind a recorder, the tasks side
// is a TasksWindowApp built in the slot. Checks therefore look at three places: the widgets, the
// recorded calls, and the project list of the main container.
class TasksWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    std::unique_ptr<testing::AppContainer> mainContainer, tasksContainer;
    std::unique_ptr<platform::WindowChannel> mainChannel, tasksChannel;
    // Each call the main window receives, as the method, a space and compact JSON. Slots clear it
    // before the action they want to observe.
    QStringList mainCalls;
    int sequence = 0;

    QString todo(const QString& projectId, const QString& content, const QString& completion)
    {
        // The first arg fills %1 with the two completion values and the second fills %2, giving
        // creation times of now plus 1 second, plus 2 seconds and so on.
        return harness
            ->sql(QStringLiteral("insert into public.project_todos (project_id, content, is_completed, completed_at, "
                                 "created_at) values ($1, $2, %1, now() + interval '%2 second') returning id")
                      .arg(completion)
                      .arg(++sequence),
                  {projectId, content})
            .text(0, 0);
    }

    // Collaborators are given as a PostgreSQL array literal: "{}" for none, "{id}" for one user.
    QString project(const TestUser& owner, const QString& title, const QString& collaborators = QStringLiteral("{}"))
    {
        return harness
            ->sql(QStringLiteral("insert into public.projects (title, creator_id, collaborators) values ($1, $2, $3) "
                                 "returning id"),
                  {title, owner.id, collaborators})
            .text(0, 0);
    }

    // Joins the texts of the labels with this object name, so two visible ones give "a|b" and a
    // doubled label shows up in a comparison. Visibility is asked relative to the root, which also
    // works for a window that was not shown.
    static QString texts(QWidget* root, const QString& name)
    {
        QStringList seen;
        for (const QLabel* label : root->findChildren<QLabel*>(name))
            if (label->isVisibleTo(root))
                seen << label->text();
        return seen.join(u'|');
    }

    static QStringList rows(QWidget* root)
    {
        QStringList seen;
        for (const QCheckBox* box : root->findChildren<QCheckBox*>())
            if (box->objectName().startsWith(u"todo:"))
                seen << (box->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + box->text();
        return seen;
    }

    static bool listed(state::ProviderContainer& container, const QString& content, bool completed)
    {
        const auto value = container.read(projectsStreamProvider);
        if (!value.valueOrNull())
            return false;
        for (const ProjectModel& p : *value.valueOrNull())
            for (const TodoModel& t : p.todos)
                if (t.content == content && t.isCompleted == completed)
                    return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        QVERIFY(connectApp(*harness));
        mainContainer = std::make_unique<testing::AppContainer>();
        tasksContainer = std::make_unique<testing::AppContainer>();
        // Sign-in goes through the main container; nothing here signs in the tasks container, yet
        // its window goes on to show Ann's projects.
        await(mainContainer->read(authentication::autRepo)->signIn(ann.email, Secret(password)));

        mainChannel = std::make_unique<platform::WindowChannel>(0);
        await(mainChannel->listen());
        const platform::WindowMethodHandler handler = app::mainWindowMethodHandler(*mainContainer, nullptr);
        // Recorded before the real handler runs, so a call is in the list even when its handling
        // has yet to finish.
        mainChannel->setMethodHandler([this, handler](const QString& method, const QJsonValue& arguments, int from) {
            // Arguments that are no JSON object are recorded as {}.
            mainCalls << method + QLatin1Char(' ') + QString::fromUtf8(QJsonDocument(arguments.toObject()).toJson(QJsonDocument::Compact));
            return handler(method, arguments, from);
        });
        tasksChannel = std::make_unique<platform::WindowChannel>(tasksWindowId);
        await(tasksChannel->listen());
    }

    void cleanupTestCase()
    {
        // The main channel's handler refers to the main container, so the channels go before the
        // containers.
        tasksChannel.reset();
        mainChannel.reset();
        tasksContainer.reset();
        mainContainer.reset();
        testing::disconnectApp();
    }

    // Bob's shared project of the default title is not Ann's; a payload
    // project that is not listed shows the same placeholder.
    void withoutItsProjectOnlyThePlaceholder()
    {
        // Ann is a collaborator here, so the title alone would match; the owner has to decide. The
        // project stays in the database for the next slot, where Ann's own one must be preferred
        // to it.
        project(bob, QStringLiteral("오늘의 할일"), QStringLiteral("{") + ann.id + QStringLiteral("}"));
        // First a payload without a project, then one naming "p1", which does not exist.
        for (const std::optional<QString>& projectId : {std::optional<QString>(), std::optional(QStringLiteral("p1"))}) {
            MultiWindowPayload payload;
            payload.windowId = tasksWindowId;
            payload.projectId = projectId;
            TasksWindowApp window(tasksWindowId, payload, *tasksContainer, *tasksChannel);
            // The project list arrives asynchronously, so the placeholder is awaited; the composer
            // and the open count are then hidden with it.
            QVERIFY(waitFor([&] { return texts(&window, "placeholder") == u"오늘의 할일 프로젝트를 찾을 수 없어요."; }));
            QVERIFY(!testing::findChild<QWidget>(&window, "composer")->isVisibleTo(&window));
            QVERIFY(!testing::findChild<QWidget>(&window, "openCount")->isVisibleTo(&window));
        }
    }

    void panelAnswersAndReportsChanges()
    {
        const QString own = project(ann, QStringLiteral("오늘의 할일"));
        todo(own, QStringLiteral("열림"), "false, null");
        todo(own, QStringLiteral("어제 끝남"), "true, now() - interval '1 day'");
        todo(own, QStringLiteral("오늘 끝남"), "true, now()");
        todo(own, QStringLiteral("시간 없음"), "true, null");
        // Held to the end of the slot, so the main list keeps a listener while the tasks window
        // makes its changes.
        const state::Subscription mainList = mainContainer->listen(projectsStreamProvider, [](const auto&) {});
        // The first load must be over before the changes, or it could pass for the reload they are
        // meant to cause.
        QVERIFY(waitFor([&] { return listed(*mainContainer, QStringLiteral("열림"), false); }));

        MultiWindowPayload payload;
        payload.windowId = tasksWindowId;
        // The payload names no project, so the window has to find Ann's by its default title.
        TasksWindowApp window(tasksWindowId, payload, *tasksContainer, *tasksChannel);
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("오늘의 할일"));
        QCOMPARE(window.geometry(), QRect(64, 64, 360, 640));
        QVERIFY(waitFor([&] { return rows(&window).size() == 3; }));
        QCOMPARE(rows(&window), (QStringList{"[ ] 열림", "[x] 오늘 끝남", "[x] 시간 없음"}));
        QCOMPARE(texts(&window, "openCount"), QStringLiteral("1개"));
        QVERIFY(waitFor([&] { return texts(&window, "doneLabel") == u"완료됨"; }));

        // The main window's calls.
        const QList<std::tuple<QString, QJsonValue, QJsonValue, QString>> calls{
            {"bootstrap", QJsonObject{{"openedAt", "2024-05-01T09:00:00.000"}}, QJsonObject{{"ack", true}},
             "메인 창과 연결되었습니다. (2024-05-01T09:00:00.000)"},
            {"bootstrap", QJsonValue(), QJsonObject{{"ack", true}}, "메인 창과 연결되었습니다."},
            {"refresh-tasks", QJsonValue(), QJsonObject{{"refreshed", true}}, ""},
            {"request-foreground", QJsonObject{{"source", "calendar"}}, QJsonObject{{"status", "focused"}}, ""},
            {"todo-toggle", QJsonValue(), QJsonValue(), ""},
        };
        for (const auto& [method, arguments, answer, snack] : calls) {
            // Clears the stage for each call; otherwise the bootstrap message could still be there
            // when refresh-tasks is expected to show nothing.
            window.snackBar().hide();
            const std::optional<QJsonValue> got = await(mainChannel->invokeMethod(tasksWindowId, method, arguments));
            QCOMPARE(got.value_or(QJsonValue()), answer);
            QCOMPARE(window.snackBar().message(), snack);
        }

        // Ticking off sends the old flag, then the change; the main list reloads.
        mainCalls.clear();
        // Picked by its text, as the finished rows are check boxes too.
        QCheckBox* open = nullptr;
        for (QCheckBox* box : window.findChildren<QCheckBox*>())
            if (box->text() == u"열림")
                open = box;
        QVERIFY(open);
        open->click();
        // Both messages must be in before they are compared by position: the toggle first, the
        // change second.
        QVERIFY(waitFor([&] { return mainCalls.size() == 2; }));
        QVERIFY(mainCalls[0].startsWith(u"todo-toggle ") && mainCalls[0].contains(u"\"isCompleted\":false"));
        QCOMPARE(mainCalls[1], QStringLiteral("tasks-mutated {\"windowId\":5}"));
        QVERIFY(waitFor([&] { return listed(*mainContainer, QStringLiteral("열림"), true); }));
        QVERIFY(waitFor([&] { return texts(&window, "openCount") == u"0개"; }));
        QVERIFY(waitFor([&] { return texts(&window, "placeholder") == u"할 일이 없습니다"; }));

        // Blanks add nothing; an added todo sends only the change.
        mainCalls.clear();
        QLineEdit* field = testing::findChild<QLineEdit>(&window, "composerField");
        QVERIFY(field);
        field->setText(QStringLiteral("   "));
        QTest::keyClick(field, Qt::Key_Return);
        field->setText(QStringLiteral("새 할일"));
        QTest::keyClick(field, Qt::Key_Return);
        // Waiting for the main list first gives the message time to arrive before the calls are
        // compared.
        QVERIFY(waitFor([&] { return listed(*mainContainer, QStringLiteral("새 할일"), false); }));
        QCOMPARE(mainCalls, (QStringList{"tasks-mutated {\"windowId\":5}"}));
        QVERIFY(field->text().isEmpty());
        QVERIFY(waitFor([&] { return texts(&window, "openCount") == u"1개"; }));
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TasksWindowTest)
#include "tasks_window_test.moc"
