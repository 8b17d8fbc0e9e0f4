// The projects panel over the devserver: the cards of the active tab (order,
// counts, progress, swipes), the add-todo dialog with its appointment path,
// the completed tab's history and deletions, and the todo drag's data.

#include "backend/auth/auth_client.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/projects/active_projects_tab.h"
#include "features/calendar/views/projects/add_todo_dialog.h"
#include "features/calendar/views/projects/completed_projects_tab.h"
#include "features/calendar/views/projects/dismissible_card.h"
#include "features/calendar/views/projects/hidden_projects.h"
#include "features/calendar/views/projects/project_card.h"
#include "features/calendar/views/projects/projects_panel.h"
#include "features/calendar/views/projects/todo_row.h"
#include "features/calendar/views/widgets/appointment_info_widget.h"
#include "features/calendar/views/widgets/new_appointment_dialog.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;

// Lets QList<bool> travel through QVariant, which is how QTest::addColumn and QFETCH carry the
// `done` column of progressAndColours.
Q_DECLARE_METATYPE(QList<bool>)

namespace {
// Both accounts share it: initTestCase creates the users with it and then signs Ann in with it.
const QString password = QStringLiteral("password-123");

// A horizontal mouse drag across `widget`, as a swipe.
void swipe(QWidget* widget, int dx)
{
    // The press lands 12 px below the top edge, halfway across, so a swipe has the same room to
    // the left and to the right.
    const QPoint from(widget->width() / 2, 12);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    // Ten even steps rather than one jump: a dx of 300 passes 30, 60 and so on up to 300.
    // Multiplying before dividing keeps the integer arithmetic exact at the last step, which lands
    // on dx itself.
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = from + QPoint(dx * step / 10, 0);
        // The move is built by hand so that it carries the held left button in its button state.
        // sendEvent delivers it straight to `widget`, even when the point has already left the
        // widget's bounds.
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
    }
    // Releases at the point of the last move, so the release adds no distance of its own.
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + QPoint(dx, 0));
}

TodoModel todo(bool done, QDateTime created = QDateTime::currentDateTime(), std::optional<QDateTime> completed = {})
{
    TodoModel t;
    t.id = QString::number(qHash(created.toString() + QString::number(done)));
    t.isCompleted = done;
    t.createdAt = created;
    t.completedAt = completed;
    return t;
}
} // namespace

// Qt Test runs the slots in declaration order against one backend, one container and Ann's
// session, and rows stay in the database between them. The order therefore matters:
// activeCardsAndSwipes expects exactly four cards before addTodoDialog adds another project, and
// completedTabDeletions looks up the default project that activeCardsAndSwipes inserted.
class ProjectsPanelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    std::unique_ptr<testing::AppContainer> container;

    // Inserts through the harness and not through the app, so a project can belong to Bob while
    // Ann is signed in. `collaborators` is a Postgres array literal: "{}" for nobody, "{id1,id2}"
    // for two people. Returns the generated id.
    QString project(const TestUser& owner, const QString& title, const QString& collaborators = QStringLiteral("{}"),
                    bool completed = false)
    {
        return harness
            ->sql(QStringLiteral("insert into public.projects (title, creator_id, collaborators, is_completed) values "
                                 "($1, $2, $3, $4) returning id"),
                  {title, owner.id, collaborators, completed ? QStringLiteral("true") : QStringLiteral("false")})
            .text(0, 0);
    }
    // `completedAt` is an SQL expression put into the statement text, not a bound value, so that
    // callers can pass "now() - interval '1 day'". The done flag follows from it: "null" gives
    // false, null and "now()" gives true, now().
    QString addTodo(const QString& projectId, const QString& content, const QString& completedAt = QStringLiteral("null"))
    {
        return harness
            ->sql(QStringLiteral("insert into public.project_todos (project_id, content, is_completed, completed_at) "
                                 "values ($1, $2, %1, %2) returning id")
                      .arg(completedAt == u"null" ? QStringLiteral("false") : QStringLiteral("true"), completedAt),
                  {projectId, content})
            .text(0, 0);
    }
    // Returns the first column of the first row as text. This is why counts are compared with
    // u"1", and why booleans are cast with ::text, which yields "true" or "false" where Postgres
    // would otherwise print t or f.
    QString scalar(const QString& statement, const devserver::PgParams& params = {})
    {
        return harness->sql(statement, params).text(0, 0);
    }

private slots:
    // The accounts come first because the profile and follow rows need their ids, and the sign-in
    // comes last because it needs the connection and the container. A failure here keeps Qt Test
    // from running the test slots.
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        // These names are what addTodoDialog later expects in the assignee menu.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, '안나'), "
                                    "($3::uuid, $4, '보람')"),
                     {ann.id, ann.email, bob.id, bob.email});
        harness->sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2)"),
                     {ann.id, bob.id});
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        // Waits for the sign-in to finish, since every panel and dialog below works with Ann's
        // session.
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
    }

    void cleanupTestCase()
    {
        // The container goes first so that its providers are gone before the connection they use
        // is closed.
        container.reset();
        testing::disconnectApp();
    }

    void progressAndColours_data()
    {
        // The column names must match the QFETCH names in progressAndColours exactly, as Qt Test
        // looks them up by string.
        QTest::addColumn<QList<bool>>("done");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("complete");
        QTest::newRow("none") << QList<bool>{} << "0%" << false;
        QTest::newRow("one of three") << QList<bool>{true, false, false} << "33%" << false;
        QTest::newRow("two of three") << QList<bool>{true, true, false} << "67%" << false;
        // One of eight is 12.5%, which has to read 13%; truncation would give 12%. The row above
        // fixes the same rule with 66.7% shown as 67%.
        QTest::newRow("half rounds up") << QList<bool>{true, false, false, false, false, false, false, false} << "13%"
                                        << false;
        QTest::newRow("all") << QList<bool>{true, true, true} << "100%" << true;
    }
    void progressAndColours()
    {
        QFETCH(QList<bool>, done);
        QFETCH(QString, text);
        QFETCH(bool, complete);
        QList<TodoModel> shown;
        for (bool d : done)
            shown.append(todo(d));
        const ProjectProgress progress = projectProgress(shown);
        QCOMPARE(progress.text, text);
        QCOMPARE(progress.complete, complete);
        // Pins the colour computed for one fixed text, so a change to the computation shows up
        // here. It does not depend on the data row.
        QCOMPARE(projectColor(QStringLiteral("abc")), QColor(0x5B, 0x1F, 0x13));
    }

    // The default project's todos completed on earlier days are not shown;
    // the completed tab groups by the day an item was created.
    void shownTodosAndHistory()
    {
        // Read once, so that the creation and completion times below are offsets from the same
        // instant.
        const QDateTime now = QDateTime::currentDateTime();
        ProjectModel daily{QStringLiteral("d"), defaultProjectTitle, ann.id, {}, {}, false, now, {}};
        daily.todos = {todo(false, now), todo(true, now.addSecs(1), now), todo(true, now.addSecs(2), now.addDays(-1))};
        QCOMPARE(shownTodos(daily, true).size(), 2);
        QCOMPARE(shownTodos(daily, false).size(), 3);

        const QDateTime may3(QDate(2024, 5, 3), QTime(10, 0));
        daily.todos = {todo(true, may3, may3.addDays(2)), todo(false, may3), todo(true, may3.addSecs(60))};
        daily.isCompleted = true;
        // Carries the default title but was created by Bob, which tests that the creator is
        // checked along with the title.
        const ProjectModel shared{QStringLiteral("s"), defaultProjectTitle, bob.id, {ann.id}, {}, true, may3, {}};
        const ProjectModel done{QStringLiteral("p"), QStringLiteral("끝"), ann.id, {}, {}, true, may3.addSecs(30), {}};
        const ProjectModel later{QStringLiteral("q"), QStringLiteral("나중"), ann.id, {}, {}, true,
                                 QDateTime(QDate(2024, 6, 1), QTime(9, 0)), {}};
        const ProjectModel hidden{QStringLiteral("h"), QStringLiteral("숨김"), ann.id, {}, {}, true, may3, {}};
        const ProjectModel open{QStringLiteral("o"), QStringLiteral("진행"), ann.id, {}, {}, false, may3, {}};
        const QList<ProjectModel> all{daily, shared, done, later, hidden, open};
        // The second argument is the set of hidden project ids, the third the current user. Of the
        // six projects "h" is dropped as hidden and "o" as unfinished, which leaves the days June
        // 1 and May 3, newest first.
        const QList<CompletedDay> days = completedDays(all, {QStringLiteral("h")}, ann.id);
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].key, QStringLiteral("2024-6-1"));
        QCOMPARE(days[1].key, QStringLiteral("2024-5-3"));
        QCOMPARE(days[1].todos.size(), 2);
        // Bob's project of the default title is an ordinary one; Ann's own default is never listed.
        QStringList ids;
        for (const ProjectModel& p : days[1].projects)
            ids << p.id;
        QCOMPARE(ids, (QStringList{"s", "p"}));
        QCOMPARE(completedTodoDays(all, ann.id), QSet<QDate>{QDate(2024, 5, 3)});
        // Keys carry no leading zeros, so they must not be sorted as plain text: "2024-10-1" would
        // come before "2024-5-3".
        QCOMPARE(dateKey(QDate(2024, 5, 7)), QStringLiteral("2024-5-7"));
        // Without completed items there is no day at all, not a day with empty lists.
        QVERIFY(completedDays({open}, {}, ann.id).isEmpty());
    }

    void activeCardsAndSwipes()
    {
        const QString daily = project(ann, defaultProjectTitle);
        addTodo(daily, QStringLiteral("오늘 할 일"));
        // Finished yesterday, so the default card must not count it: the expected count below is
        // 1, not 2.
        addTodo(daily, QStringLiteral("어제 끝낸 일"), QStringLiteral("now() - interval '1 day'"));
        const QString alpha = project(ann, QStringLiteral("알파"), QStringLiteral("{%1}").arg(bob.id));
        // One done out of three gives the 33% checked below.
        const QString t1 = addTodo(alpha, QStringLiteral("하나"), QStringLiteral("now()"));
        addTodo(alpha, QStringLiteral("둘"));
        addTodo(alpha, QStringLiteral("셋"));
        const QString empty = project(ann, QStringLiteral("빈 프로젝트"));
        const QString shared = project(bob, QStringLiteral("보람 프로젝트"), QStringLiteral("{%1}").arg(ann.id));

        // The window lives on the stack and owns the panel, so the panel goes away with it at the
        // end of the test.
        SnackBarRecorder window;
        window.resize(420, 900);
        auto* panel = new ProjectsPanel(*container, &window);
        panel->resize(window.size());
        window.show();
        ActiveProjectsTab& tab = panel->activeTab();
        // The cards arrive asynchronously from the projects stream. Four are expected: Ann's three
        // projects and Bob's, which she sees as a collaborator.
        QVERIFY(waitFor([&] { return tab.cards().size() == 4; }));

        // The default project first and unswipeable; the others keep their order.
        QCOMPARE(tab.cards().first()->project().id, daily);
        QVERIFY(!tab.dismissible(daily));
        // Looks the card up by id at each call instead of keeping a pointer, which a rebuild of
        // the tab could leave dangling.
        const auto countOf = [&](const QString& id) {
            return testing::findChild<QLabel>(tab.card(id), "projectTodoCount")->text();
        };
        QCOMPARE(countOf(daily), QStringLiteral("1개의 할 일"));
        QCOMPARE(countOf(alpha), QStringLiteral("3개의 할 일"));
        QCOMPARE(testing::findChild<QLabel>(tab.card(alpha), "progressText")->text(), QStringLiteral("33%"));
        QCOMPARE(tab.card(alpha)->findChild<QProgressBar*>()->property("barColor").value<QColor>(), QColor(0x21, 0x96, 0xF3));
        QVERIFY(!tab.card(alpha)->findChild<QWidget*>("completeProject"));
        QVERIFY(tab.card(alpha)->findChild<QWidget*>("collaborators"));
        QVERIFY(!tab.card(empty)->findChild<QWidget*>("collaborators"));
        QVERIFY(!tab.card(empty)->findChild<QWidget*>("progressBlock"));
        QVERIFY(!tab.dismissible(alpha)->allows(DismissibleCard::Direction::startToEnd));
        QVERIFY(tab.dismissible(empty)->allows(DismissibleCard::Direction::endToStart));

        // A rightward swipe of an unfinished project goes nowhere.
        swipe(tab.card(alpha), 300);
        // Waiting for offset 0 lets the card settle before the database is read, so the check
        // comes after the swipe has run its course.
        QVERIFY(waitFor([&] { return tab.dismissible(alpha)->offset() == 0; }));
        QCOMPARE(scalar(QStringLiteral("select is_completed::text from public.projects where id = $1"), {alpha}),
                 QStringLiteral("false"));

        // All done: 100 %, green, "완료", and the rightward swipe completes it.
        harness->sql(QStringLiteral("update public.project_todos set is_completed = true, completed_at = now() "
                                    "where project_id = $1"),
                     {alpha});
        // The update went straight to the database, so the stream is made to load again.
        container->invalidate(projectsStreamProvider);
        // The card may be missing for a moment while the tab rebuilds, hence the null check before
        // its label is read.
        QVERIFY(waitFor([&] {
            ProjectCard* card = tab.card(alpha);
            return card && testing::findChild<QLabel>(card, "progressText")->text() == u"100%";
        }));
        QCOMPARE(tab.card(alpha)->findChild<QProgressBar*>()->property("barColor").value<QColor>(), QColor(0x4C, 0xAF, 0x50));
        QVERIFY(tab.card(alpha)->findChild<QWidget*>("completeProject"));
        QVERIFY(tab.dismissible(alpha)->allows(DismissibleCard::Direction::startToEnd));
        swipe(tab.card(alpha), 300);
        QVERIFY(waitFor([&] {
            return scalar(QStringLiteral("select is_completed::text from public.projects where id = $1"), {alpha}) ==
                   u"true";
        }));
        // The row changes before the widgets do, so the card's move from the active to the
        // completed tab gets a wait of its own.
        QVERIFY(waitFor([&] {
            return !tab.card(alpha) &&
                   panel->completedTab().findChild<QWidget*>(QStringLiteral("completedProject:") + alpha);
        }));

        // Leftwards: a "취소" slides the card back and deletes nothing.
        swipe(tab.card(empty), -300);
        // Looked up without a wait: the question has to be open by the time the mouse release has
        // been handled.
        auto* question = window.findChild<common::AppDialog*>("deleteProjectDialog");
        QVERIFY(question);
        QCOMPARE(testing::findChild<QLabel>(question, "deleteProjectDialogText")->text(),
                 QStringLiteral("'빈 프로젝트' 프로젝트를 삭제하시겠습니까?"));
        testing::findChild<QPushButton>(question, "deleteProjectDialogCancel")->click();
        QVERIFY(waitFor([&] { return tab.dismissible(empty) && tab.dismissible(empty)->offset() == 0; }));

        // Bob's project cannot be deleted by Ann: the card comes back with the message.
        swipe(tab.card(shared), -300);
        question = window.findChild<common::AppDialog*>("deleteProjectDialog");
        QVERIFY(question);
        testing::findChild<QPushButton>(question, "deleteProjectDialogConfirm")->click();
        // The recorder's list is still empty up to here, so the first entry can only come from
        // this refused deletion.
        QVERIFY(waitFor([&] { return !window.shown.isEmpty(); }));
        QCOMPARE(window.shown.last().message, QStringLiteral("프로젝트 삭제에 실패했습니다."));
        QVERIFY(waitFor([&] { return tab.card(shared) != nullptr; }));
        // The row is still there, so the returned card shows the real state and not a stale one.
        QCOMPARE(scalar(QStringLiteral("select count(*) from public.projects where id = $1"), {shared}), u"1");

        // A confirmed deletion of her own.
        swipe(tab.card(empty), -300);
        question = window.findChild<common::AppDialog*>("deleteProjectDialog");
        QVERIFY(question);
        testing::findChild<QPushButton>(question, "deleteProjectDialogConfirm")->click();
        QVERIFY(waitFor([&] {
            return scalar(QStringLiteral("select count(*) from public.projects where id = $1"), {empty}) == u"0";
        }));
        QVERIFY(waitFor([&] { return !tab.card(empty); }));
        Q_UNUSED(t1);
    }

    // "New To-do": the blank text refused, the assignee among the project's
    // people, a failed add keeping the dialog, and the appointment path.
    void addTodoDialog()
    {
        // Ann is both creator and collaborator, which would list her twice if the menu did not
        // merge the two.
        const QString team = project(ann, QStringLiteral("팀"), QStringLiteral("{%1,%2}").arg(ann.id, bob.id));
        SnackBarRecorder window;
        window.resize(1000, 700);
        window.show();
        // Built by hand to match the inserted row, so the dialog can open without waiting for the
        // stream.
        const ProjectModel teamProject{team, QStringLiteral("팀"), ann.id, {ann.id, bob.id}, {}, false,
                                       QDateTime::currentDateTime(), {}};

        auto* dialog = new AddTodoDialog(*container, teamProject, &window);
        dialog->open();
        testing::findChild<QLineEdit>(dialog, "todoField")->setText(QStringLiteral("   "));
        dialog->submit();
        // isVisible is true only if all parents are visible too, which is why the window is shown
        // before the dialog opens.
        QVERIFY(testing::findChild<QLabel>(dialog, "todoFieldError")->isVisible());
        QVERIFY(dialog->isVisible());

        // The creator once and first, then Bob; unticking forgets the choice.
        auto* assign = testing::findChild<QCheckBox>(dialog, "assignTodo");
        assign->setChecked(true);
        auto* menu = testing::findChild<QComboBox>(dialog, "assigneeMenu");
        QVERIFY(waitFor([&] { return menu->count() == 2; }));
        QCOMPARE(menu->itemText(0), QStringLiteral("안나 (나)"));
        QCOMPARE(menu->itemText(1), QStringLiteral("보람"));
        menu->setCurrentIndex(1);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so the test emits
        // it to stand in for the click.
        emit menu->activated(1);
        QCOMPARE(dialog->selectedAssignee(), bob.id);
        assign->setChecked(false);
        QVERIFY(!dialog->selectedAssignee());
        assign->setChecked(true);
        emit menu->activated(1);
        testing::findChild<QLineEdit>(dialog, "todoField")->setText(QStringLiteral(" 보고서 "));
        // The dialog may be deleted once it closes, so a guarded pointer is used: null and hidden
        // both mean closed.
        QPointer<AddTodoDialog> open(dialog);
        dialog->submit();
        QVERIFY(waitFor([&] { return !open || !open->isVisible(); }));
        // The text is stored with its surrounding spaces. Trimming decides only whether it is
        // blank, as the refused "   " above shows.
        QCOMPARE(scalar(QStringLiteral("select assignee_id::text from public.project_todos where content = ' 보고서 '")),
                 bob.id);

        // A project without collaborators offers no assignee.
        ProjectModel gone = teamProject;
        // A well-formed id that no project has, so the dialog accepts the input and the failure
        // comes from the insert.
        gone.id = QStringLiteral("00000000-0000-4000-8000-000000000000");
        gone.collaborators.clear();
        auto* failing = new AddTodoDialog(*container, gone, &window);
        failing->open();
        QVERIFY(!failing->findChild<QCheckBox*>("assignTodo"));
        testing::findChild<QLineEdit>(failing, "todoField")->setText(QStringLiteral("안 되는 일"));
        // Cleared so that the wait below can only be ended by the message of this submit.
        window.shown.clear();
        failing->submit();
        QVERIFY(waitFor([&] { return !window.shown.isEmpty(); }));
        QCOMPARE(window.shown.last().message, QStringLiteral("할 일 추가에 실패했습니다."));
        QVERIFY(failing->isVisible());
        // The typed text survives the failure, so the user can try again without retyping it.
        QCOMPARE(failing->text(), QStringLiteral("안 되는 일"));
        failing->reject();

        // "일정으로 등록하기": the dialog closes, the appointment dialog opens on "나".
        auto* withAppointment = new AddTodoDialog(*container, teamProject, &window);
        withAppointment->open();
        testing::findChild<QLineEdit>(withAppointment, "todoField")->setText(QStringLiteral("회의 준비"));
        testing::findChild<QCheckBox>(withAppointment, "addToCalendar")->setChecked(true);
        withAppointment->submit();
        NewAppointmentDialog* next = nullptr;
        QVERIFY(waitFor([&] { return (next = window.findChild<NewAppointmentDialog*>()) != nullptr; }));
        QCOMPARE(next->result().subject, QStringLiteral("회의 준비"));
        QCOMPARE(next->result().resourceIds, QStringList{ann.id});
        next->setStartTime(QDateTime::currentDateTime().addDays(2));
        testing::findChild<QPushButton>(next, "appointmentSave")->click();
        QVERIFY(waitFor([&] {
            return scalar(QStringLiteral("select count(*) from public.project_todos t join public.appointments a on "
                                         "a.id = t.appointment_id where t.content = '회의 준비' and a.title = '회의 준비' "
                                         "and t.assignee_id is null")) == u"1";
        }));

        // Its card row shows the appointment's pill.
        auto* panel = new ProjectsPanel(*container, &window);
        panel->resize(420, 700);
        panel->show();
        HoverableListTile* row = nullptr;
        QVERIFY(waitFor([&] {
            for (HoverableListTile* r : panel->findChildren<HoverableListTile*>())
                if (r->todo().content == u"회의 준비")
                    row = r;
            return row != nullptr;
        }));
        auto* pill = row->findChild<AppointmentInfoWidget*>();
        QVERIFY(pill);
        // By now slightly less than 48 hours remain, which is one whole day when cut down, as 25
        // hours is in appointmentStatusTexts. Two days is accepted as well.
        QVERIFY(waitFor([&] { return pill->statusText() == u"1일 뒤" || pill->statusText() == u"2일 뒤"; }));

        // An appointment that cannot be stored stores no todo either.
        window.shown.clear();
        CalendarEntry broken{QString(), QDateTime::currentDateTime(), QDateTime::currentDateTime().addSecs(3600),
                             QStringLiteral("깨진 일정"), std::nullopt, std::nullopt, Qt::blue, {QStringLiteral("nope")}};
        await(AddTodoDialog::saveAppointmentAndTodo(&window, *container, team, QStringLiteral("깨진 일"), std::nullopt,
                                                    broken));
        QCOMPARE(window.shown.last().message, QStringLiteral("일정 저장에 실패했습니다."));
        QCOMPARE(scalar(QStringLiteral("select count(*) from public.project_todos where content = '깨진 일'")), u"0");
    }

    void appointmentStatusTexts()
    {
        // A fixed present passed as an argument keeps the cases independent of the clock.
        const QDateTime now(QDate(2024, 5, 7), QTime(12, 0));
        // Each case is the start in seconds from now, the length in seconds and the text. Units
        // are cut down, not rounded: 45 days is one month and 8 days one week. Under a minute
        // reads as immediate. A start 300 s ago with a length of 3600 s is still running; one 7200
        // s ago with that length ended an hour ago.
        const QList<std::tuple<qint64, qint64, QString>> cases{
            {59, 3600, "즉시"},      {59 * 60, 7200, "59분 뒤"},  {25 * 3600, 3600, "1일 뒤"},
            {8 * 86400, 60, "1주 뒤"}, {45 * 86400, 60, "1달 뒤"}, {-300, 3600, "진행중"},
            {-7200, 3600, "종료됨"},  {3 * 3600, 60, "3시간 뒤"}};
        for (const auto& [startIn, length, text] : cases)
            QCOMPARE(AppointmentInfoWidget::appointmentStatus(now.addSecs(startIn), now.addSecs(startIn + length), now),
                     text);
    }

    void completedTabDeletions()
    {
        const QString daily = harness
                                  ->sql(QStringLiteral("select id::text from public.projects where creator_id = $1 and "
                                                       "title = '오늘의 할일'"),
                                        {ann.id})
                                  .text(0, 0);
        const QString done = addTodo(daily, QStringLiteral("끝낸 일"), QStringLiteral("now()"));
        harness->sql(QStringLiteral("update public.project_todos set created_at = '2024-05-03 10:00+00' where id = $1"),
                     {done});
        // Keeps today's date, which puts today's group at the top of the list.
        const QString vanishing = addTodo(daily, QStringLiteral("사라질 일"), QStringLiteral("now()"));
        container->invalidate(projectsStreamProvider);

        SnackBarRecorder window;
        // Kept low so that the list overflows; the scroll checks below need something to scroll.
        window.resize(420, 420);
        auto* panel = new ProjectsPanel(*container, &window);
        panel->resize(window.size());
        window.show();
        panel->showTab(1);
        CompletedProjectsTab& tab = panel->completedTab();
        // The stored time is UTC while groups go by local date, so the expected key is converted
        // in the same way.
        const QString may3 = dateKey(QDateTime(QDate(2024, 5, 3), QTime(10, 0), Qt::UTC).toLocalTime().date());
        QVERIFY(waitFor([&] { return tab.group(may3) != nullptr; }));
        QVERIFY(tab.calendar()->markedDays().contains(dateOfKey(may3)));
        QCOMPARE(tab.shownKeys().last(), may3);
        QCOMPARE(tab.shownKeys().first(), dateKey(QDate::currentDate()));
        QCOMPARE(testing::findChild<QLabel>(tab.group(may3), "dayTitle")->text(), QStringLiteral("2024년 5월 3일"));

        // The header follows the arrows.
        const QString title = tab.monthTitle();
        QCOMPARE(title, QStringLiteral("%1년 %2월").arg(QDate::currentDate().year()).arg(QDate::currentDate().month()));
        testing::findChild<QToolButton>(&tab, "nextMonth")->click();
        QVERIFY(testing::findChild<QLabel>(&tab, "completedMonth")->text() != title);
        testing::findChild<QToolButton>(&tab, "previousMonth")->click();
        QCOMPARE(testing::findChild<QLabel>(&tab, "completedMonth")->text(), title);

        // A tapped day with a group brings it to the top; one without moves nothing.
        tab.list()->verticalScrollBar()->setValue(0);
        tab.onDayTapped(QDate(2001, 1, 1));
        // Gives an unwanted scroll time to begin; without the pause the check could pass too
        // early.
        QTest::qWait(50);
        QCOMPARE(tab.list()->verticalScrollBar()->value(), 0);
        tab.onDayTapped(dateOfKey(may3));
        QVERIFY(waitFor([&] { return tab.list()->verticalScrollBar()->value() > 0; }));

        // Deleting asks first; the message says what happened.
        const auto deleteRow = [&](const QString& id, bool yes) {
            QWidget* row = testing::findChild<QWidget>(&tab, QStringLiteral("completedTodo:") + id);
            testing::findChild<QToolButton>(row, "completedDelete")->click();
            auto* question = window.findChild<common::AppDialog*>("deleteTodoDialog");
            QVERIFY(question);
            testing::findChild<QPushButton>(question, yes ? QStringLiteral("deleteTodoDialogConfirm")
                                                          : QStringLiteral("deleteTodoDialogCancel"))
                ->click();
        };
        window.shown.clear();
        deleteRow(done, false);
        // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
        // wrong message the chance to appear.
        QTest::qWait(100);
        QVERIFY(window.shown.isEmpty());
        deleteRow(done, true);
        QVERIFY(waitFor([&] { return !window.shown.isEmpty(); }));
        QCOMPARE(window.shown.last().message, QStringLiteral("할 일이 삭제되었습니다."));
        QCOMPARE(window.shown.last().duration, std::chrono::milliseconds(2000));
        // It was the only item of that day, and a day without items loses its group.
        QVERIFY(waitFor([&] { return !tab.group(may3); }));
        // A todo already gone is no deletion.
        harness->sql(QStringLiteral("delete from public.project_todos where id = $1"), {vanishing});
        window.shown.clear();
        deleteRow(vanishing, true);
        QVERIFY(waitFor([&] { return !window.shown.isEmpty(); }));
        QCOMPARE(window.shown.last().message, QStringLiteral("할 일 삭제에 실패했습니다."));
    }

    // The drag of an open todo: the todo under the calendar's type, the 250-px card.
    void todoDragData()
    {
        TodoModel t = todo(false);
        t.id = QStringLiteral("t-1");
        t.projectId = QStringLiteral("p-1");
        t.content = QStringLiteral("끌어다 놓기");
        // No QDrag takes the data over here, so the test owns it and frees it.
        std::unique_ptr<QMimeData> data(HoverableListTile::dragData(t));
        QVERIFY(data->hasFormat(todoMimeType));
        QCOMPARE(TodoModel::fromJson(QJsonDocument::fromJson(data->data(todoMimeType)).object()).id, t.id);
        QPoint origin;
        const QPixmap card = HoverableListTile::dragPixmap(t.content, 2.0, &origin);
        // At a ratio of 2 the pixmap has twice as many real pixels, so the width is compared in
        // logical ones. `origin` gives the margin around the card, counted on both sides: a margin
        // of 10 would make 270.
        QCOMPARE(card.deviceIndependentSize().toSize().width(), 250 + 2 * origin.x());
    }
};

// Creates the QApplication that widgets need before any slot runs. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ProjectsPanelTest)
#include "projects_panel_test.moc"
