// The calendar's records and stores against the devserver: three users, Ann
// follows Bob; Cy is a stranger.

#include "backend/auth/auth_client.h"
#include "core/error.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/models/appointment_model.h"
#include "features/calendar/models/project_model.h"
#include "features/calendar/repositories/appointment_repository.h"
#include "features/calendar/repositories/project_repository.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/service/scheduled_notification_repository.h"
#include "features/calendar/service/scheduled_notification_service.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "platform/preferences/preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_toast_presenter.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTest>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {
// Ann, Bob and Cy are all created with this value, and the container's sign-in as Ann uses it
// again, so both uses have to stay the same constant.
const QString password = QStringLiteral("password-123");

// A readable row that the record tests vary one key at a time. It holds no id, no google_event_id
// and no pre_notification_time, so those stay unset after parsing, while location is present as an
// explicit null. The one start value fills created_at, start_time and end_time, which keeps the
// time format under test the same for all three.
QJsonObject appointmentRow(const QString& start)
{
    return QJsonObject{{"creator_id", "u1"},      {"partner_id", QJsonArray{"u1", "u2"}},
                       {"title", "회의"},          {"color", "#ABCDEF"},
                       {"created_at", start},     {"start_time", start},
                       {"end_time", start},       {"location", QJsonValue()}};
}
} // namespace

// Qt Test runs the private slots in order of declaration, between initTestCase and
// cleanupTestCase, and they share one database and one container signed in as Ann. Checks come in
// two layers: a repository or action does the work as a user, then plain SQL through the harness
// shows what was really stored. Rows stay behind between tests, so a new test must not assume
// empty tables.
class CalendarStoresTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // Filled in initTestCase. Their ids serve both as creators and partners in the models and as
    // SQL arguments.
    TestUser ann, bob, cy;
    // Direct connections as Ann and as Bob, apart from the container. They let a test act as
    // either user while the container stays signed in as Ann.
    std::unique_ptr<backend::BackendClient> annClient, bobClient;
    // Set up after connectApp and released before disconnectApp, so the providers inside it do not
    // outlive the connection.
    std::unique_ptr<testing::AppContainer> container;
    // Holds the preferences file of the reminder test and is removed together with the test
    // object.
    QTemporaryDir dir;

    // Binds the one argument as $1 and gives the first column of the first row as text. Statements
    // therefore have to return a row in every case, which is why the callers use count(*) or
    // select a row they know exists.
    QString sqlText(const QString& statement, const QString& arg)
    {
        return harness->sql(statement, {arg}).text(0, 0);
    }

    // Gives a one-hour appointment without id, lead time or Google id. The id is filled in by the
    // caller from what insertAppointment returns.
    AppointmentModel appointment(const TestUser& creator, QStringList partners, const QString& title, QDateTime start)
    {
        AppointmentModel model;
        model.creatorId = creator.id;
        model.partnerId = partners;
        model.title = title;
        model.color = QColor(QStringLiteral("#2196F3"));
        model.createdAt = QDateTime::currentDateTime();
        model.startTime = start;
        model.endTime = start.addSecs(3600);
        return model;
    }

    // The empty listener is held in a local until the await is done, so the projects provider has
    // a subscriber while currentProjects reads from it. Without the local the subscription would
    // end at once.
    QList<ProjectModel> projects()
    {
        const state::Subscription keep = container->listen(projectsStreamProvider, [](const auto&) {});
        ProjectActions actions(*container);
        return await(actions.currentProjects());
    }

private slots:
    // The order matters: accounts first, because the profile rows take their ids, then the follow,
    // then the application's connection, and the container with Ann's sign-in last. A failure here
    // makes Qt Test skip the test functions.
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        cy = harness->createUser(QStringLiteral("cy@example.com"), password);
        // $2 is used twice, so the email address is also the user name.
        for (const TestUser* user : {&ann, &bob, &cy})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $2)"),
                         {user->id, user->email});
        // Ann is the follower and Bob the one followed. This single row is what opens Bob's
        // appointments to Ann; no row names Cy, so his stay closed.
        harness->sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2)"),
                     {ann.id, bob.id});
        annClient = harness->userClient(ann);
        bobClient = harness->userClient(bob);
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
    }

    // The container goes first, since its providers still use the connection that disconnectApp
    // takes down.
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }

    // The write form of an appointment: colour in lower case, optional keys
    // only when set, the lead time in whole seconds.
    void appointmentRecords()
    {
        // A time without a zone is read as local time, so 09:00 in the row is 09:00 on the machine
        // that runs the test.
        const AppointmentModel parsed = AppointmentModel::fromJson(appointmentRow("2024-05-01T09:00:00.000"));
        QCOMPARE(parsed.color, QColor::fromRgb(0xAB, 0xCD, 0xEF));
        QCOMPARE(parsed.startTime, QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
        QCOMPARE(parsed.partnerId, (QStringList{"u1", "u2"}));
        // Writing must leave unset optional values out of the object altogether instead of sending
        // null. The id is missing for the same reason: the row had none.
        QJsonObject written = parsed.toJson();
        QCOMPARE(written.value("color").toString(), QStringLiteral("#abcdef"));
        QVERIFY(!written.contains("google_event_id") && !written.contains("pre_notification_time"));
        QVERIFY(!written.contains("id"));

        // The trailing Z makes the same digits a UTC time. On a machine at UTC+9 this is 18:00
        // local, so losing the suffix would shift the appointment by nine hours.
        const AppointmentModel utc = AppointmentModel::fromJson(appointmentRow("2024-05-01T09:00:00.000Z"));
        QCOMPARE(utc.startTime, QDateTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC));

        AppointmentModel withLead = parsed;
        // 90.5 s becomes 90500 ms in the model and 90 when written, so the half second is cut off
        // and not rounded up to 91.
        withLead.preNotificationTime = std::chrono::duration_cast<std::chrono::milliseconds>(90.5s);
        withLead.googleEventId = QStringLiteral("g1");
        written = withLead.toJson();
        QCOMPARE(written.value("pre_notification_time").toInteger(), 90);
        QCOMPARE(written.value("google_event_id").toString(), QStringLiteral("g1"));

        // Rows that cannot be read.
        const QList<std::pair<QString, QJsonValue>> broken{
            {"color", "#ABC"}, {"color", "ABCDEFG"}, {"partner_id", QJsonArray{1}}, {"title", QJsonValue()},
            {"start_time", "morning"}};
        // Each pass starts from a fresh readable row and spoils one key, so a failure can only
        // come from that key. "ABCDEFG" has the seven characters of a full colour but no leading
        // #, and the null title must fail although a null location is accepted.
        for (const auto& [key, value] : broken) {
            QJsonObject row = appointmentRow("2024-05-01T09:00:00.000");
            row.insert(key, value);
            QVERIFY_THROWS_EXCEPTION(Error, AppointmentModel::fromJson(row));
        }
    }

    void projectAndTodoRecords()
    {
        const ProjectModel project = ProjectModel::fromJson(QJsonObject{
            {"id", "p"}, {"title", "t"}, {"creator_id", "u"}, {"is_completed", QJsonValue()},
            {"created_at", "2024-05-01T09:00:00"}});
        QVERIFY(project.collaborators.isEmpty() && project.todos.isEmpty() && !project.isCompleted);
        QCOMPARE(ProjectModel::fromJson(project.toJson()), project);

        // Taken before parsing, because the row has no created_at and the record then takes the
        // current time. The parsed value can only be equal or later.
        const QDateTime before = QDateTime::currentDateTime();
        const TodoModel todo = TodoModel::fromJson(QJsonObject{{"id", "t"}, {"project_id", "p"}, {"content", "c"}});
        QVERIFY(!todo.isCompleted && todo.createdAt >= before);
        QCOMPARE(TodoModel::fromJson(todo.toJson()), todo);
    }

    // Own and shared projects in one list, each once; todos in creation order.
    void projectListAndTodoChanges()
    {
        // The actions work through the container and so as Ann; Bob's part needs a repository on
        // his own client.
        ProjectActions actions(*container);
        await(actions.addProject(defaultProjectTitle, {}));
        ProjectRepository bobs(*bobClient);
        // Bob's project of the same title, shared with Ann, is not her default.
        const ProjectModel shared = await(bobs.createProject(defaultProjectTitle, bob.id, {ann.id}));
        await(actions.addProject(QStringLiteral("함께"), {bob.id}));
        // Ann's own project that also lists her as collaborator is listed once.
        await(actions.addProject(QStringLiteral("자기 공유"), {ann.id}));

        // Bob's shared project was created second but is expected last: Ann's own projects come
        // first in order of creation, the shared ones after them. The default title thus stands at
        // both ends of the list.
        QList<ProjectModel> list = projects();
        QStringList titles;
        for (const ProjectModel& p : list)
            titles << p.title;
        QCOMPARE(titles, (QStringList{defaultProjectTitle, "함께", "자기 공유", defaultProjectTitle}));
        // Two projects carry the default title, so the lookup has to match the creator as well as
        // the title. The pointer leads into list, which is why the id is copied out before list is
        // assigned again.
        const ProjectModel* own = findDefaultProject(list, ann.id);
        QVERIFY(own && own->creatorId == ann.id);
        QCOMPARE(list.last().id, shared.id);

        const QString projectId = own->id;
        const TodoModel first = await(actions.addTodo(projectId, QStringLiteral("하나")));
        await(actions.addTodo(projectId, QStringLiteral("둘"), std::nullopt, bob.id));
        list = projects();
        QCOMPARE(findDefaultProject(list, ann.id)->todos.size(), 2);
        QCOMPARE(findDefaultProject(list, ann.id)->todos.first().content, QStringLiteral("하나"));

        // Completing stores the time; reopening stores null; an unchanged flag writes nothing.
        await(actions.toggleTodo(projectId, first.id));
        QVERIFY(sqlText("select completed_at is not null from public.project_todos where id = $1::uuid", first.id) ==
                QStringLiteral("t"));
        list = projects();
        await(actions.toggleTodo(projectId, first.id));
        // coalesce turns a null into the word null, so a missing time cannot be mistaken for an
        // empty text.
        QCOMPARE(sqlText("select coalesce(completed_at::text, 'null') from public.project_todos where id = $1::uuid",
                         first.id),
                 QStringLiteral("null"));
        // xmin is PostgreSQL's id of the transaction that wrote this version of the row. Even an
        // UPDATE that sets equal values makes a new version with a new xmin, so an unchanged stamp
        // proves that nothing was written.
        const QString stamp = sqlText("select xmin::text from public.project_todos where id = $1::uuid", first.id);
        ProjectRepository annRepository(*annClient);
        await(annRepository.toggleTodo(first.id, false));
        QCOMPARE(sqlText("select xmin::text from public.project_todos where id = $1::uuid", first.id), stamp);

        // Failures reach the caller.
        QVERIFY_THROWS_EXCEPTION(Error, await(actions.toggleTodo(projectId, QStringLiteral("nope"))));
        QVERIFY_THROWS_EXCEPTION(Error, await(actions.markProjectAsCompleted(QStringLiteral("nope"))));
        // A well-formed id that matches no row. Deleting zero rows is no error in SQL, so the
        // repository has to turn it into one.
        QVERIFY_THROWS_EXCEPTION(Error, await(actions.deleteTodo(QStringLiteral("00000000-0000-0000-0000-000000000000"))));
        // Bob's project is not Ann's to delete.
        QVERIFY_THROWS_EXCEPTION(Error, await(actions.deleteProject(shared.id)));
        QVERIFY_THROWS_EXCEPTION(Error, await(actions.addTodo(QStringLiteral("00000000-0000-0000-0000-000000000000"),
                                                              QStringLiteral("x"))));

        // The flag and the time have to be set together; the query joins both into one boolean,
        // read as t.
        await(actions.markProjectAsCompleted(projectId));
        QCOMPARE(sqlText("select is_completed and completed_at is not null from public.projects where id = $1::uuid",
                         projectId),
                 QStringLiteral("t"));
        await(actions.deleteTodo(first.id));
        QCOMPARE(sqlText("select count(*) from public.project_todos where id = $1::uuid", first.id), QStringLiteral("0"));
    }

    // Ann reads her own appointments and those listing Bob; Cy's private ones stay hidden.
    void appointmentsByIdWithAffectedRows()
    {
        // The case sits in its own method, so an exception from any await in it ends up here and
        // its text goes into the test report. The case methods are no slots, so Qt Test does not
        // run them by themselves.
        try {
            appointmentsCase();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void remindersArmAndStore()
    {
        try {
            remindersCase();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

private:
    // QVERIFY and QCOMPARE leave only this method when they fail; the failure is recorded all the
    // same, and the slot then ends normally.
    void appointmentsCase()
    {
        AppointmentRepository annRepo(*annClient);
        AppointmentRepository bobRepo(*bobClient);
        const QDateTime start = QDateTime::currentDateTime().addDays(1);
        AppointmentModel own = appointment(ann, {ann.id}, QStringLiteral("내 일정"), start);
        own.id = await(annRepo.insertAppointment(own));
        AppointmentModel bobs = appointment(bob, {bob.id}, QStringLiteral("밥 일정"), start);
        bobs.id = await(bobRepo.insertAppointment(bobs));
        // The same record goes in twice. The second insert must give a new id even though bobs
        // already has one, which leaves two rows that differ in nothing a user would see.
        AppointmentModel twin = bobs;
        twin.id = await(bobRepo.insertAppointment(bobs));
        const std::unique_ptr<backend::BackendClient> cyClient = harness->userClient(cy);
        AppointmentRepository cyRepo(*cyClient);
        await(cyRepo.insertAppointment(appointment(cy, {cy.id}, QStringLiteral("비밀"), start)));

        // Declared before the subscription, so it is destroyed after it; the callback writes into
        // it by reference.
        QList<AppointmentModel> seen;
        const state::StreamSubscription listening =
            annRepo.getAppointments().listen([&](const QList<AppointmentModel>& list) { seen = list; });
        // Three are Ann's own, Bob's and its twin. Cy's row, inserted before the listening began,
        // would make it four.
        QVERIFY(waitFor([&] { return seen.size() == 3; }));
        for (const AppointmentModel& a : seen)
            QVERIFY(a.creatorId != cy.id);

        // Ann may not change Bob's appointment: a failure, and the row stays.
        AppointmentModel changed = bobs;
        // Only the copy gets the new title, so bobs still matches its row for the deletion further
        // down.
        changed.title = QStringLiteral("바뀜");
        QVERIFY_THROWS_EXCEPTION(Error, await(annRepo.updateAppointment(changed)));
        QCOMPARE(sqlText("select title from public.appointments where id = $1::uuid", *bobs.id), QStringLiteral("밥 일정"));

        // An update keeps a stored Google id the record lacks.
        harness->sql(QStringLiteral("update public.appointments set google_event_id = 'g-1' where id = $1::uuid"),
                     {*own.id});
        // own was built without a Google id, and the id was set in the table behind its back. An
        // update that sent every field would set it to null; the joined text would then be null
        // too and the comparison would fail.
        own.title = QStringLiteral("새 제목");
        own.startTime = start.addSecs(1800);
        await(annRepo.updateAppointment(own));
        QCOMPARE(sqlText("select title || ' ' || google_event_id from public.appointments where id = $1::uuid", *own.id),
                 QStringLiteral("새 제목 g-1"));
        const std::optional<AppointmentModel> read = await(annRepo.getAppointment(*own.id));
        QVERIFY(read);
        QCOMPARE(read->startTime, own.startTime);
        // The lookup takes the event id together with a creator, and both have to match.
        QVERIFY(await(annRepo.checkGoogleEventExists(QStringLiteral("g-1"), ann.id)));
        QVERIFY(!await(annRepo.checkGoogleEventExists(QStringLiteral("g-2"), ann.id)));
        // Bob's import of the same shared event is his own: Ann's counts for Ann only.
        QVERIFY(!await(annRepo.checkGoogleEventExists(QStringLiteral("g-1"), bob.id)));
        // Reading an unknown id is a normal result without a value, unlike updates and deletions,
        // where no matching row is an error.
        QCOMPARE(await(annRepo.getAppointment(QStringLiteral("00000000-0000-0000-0000-000000000000"))), std::nullopt);

        // One deletion takes one row, not its look-alike; a second one fails.
        await(bobRepo.deleteAppointment(bobs));
        QCOMPARE(sqlText("select count(*) from public.appointments where id = $1::uuid", *twin.id), QStringLiteral("1"));
        // The row is gone, so this deletion affects zero rows and has to throw even though the
        // twin still looks the same.
        QVERIFY_THROWS_EXCEPTION(Error, await(bobRepo.deleteAppointment(bobs)));
    }

    // Reminder rows: stored in UTC with whole seconds; a past time arms and stores nothing.
    void remindersCase()
    {
        // Toasts go to a fake presenter that shares this record, and the preferences live in the
        // temporary directory, so no real notification or user setting is touched.
        auto record = std::make_shared<FakeToastRecord>();
        NotificationService toasts(FakeToastPresenter::factory(record),
                                   std::make_shared<platform::Preferences>(dir.filePath("p.ini")), QString());
        await(toasts.initialize());
        ScheduledNotificationRepository rows(*annClient);
        // The service joins two stores that have to agree: rows in scheduled_notifications and
        // timers in the notification service. The checks below therefore look at both each time.
        ScheduledNotificationService service(rows, toasts);
        AppointmentRepository repo(*annClient);

        // Two days ahead at a fixed hour, so the reminder lies in the future whatever time of day
        // the test runs.
        const QDateTime ten(QDate::currentDate().addDays(2), QTime(10, 0));
        AppointmentModel meeting = appointment(ann, {ann.id}, QStringLiteral("10시"), ten);
        meeting.id = await(repo.insertAppointment(meeting));
        // The lead of 1800 s is taken from the start: 10:00 gives a reminder at 09:30.
        const auto stored = await(service.scheduleAppointmentNotification(*meeting.id, QStringLiteral("본문"), 1800s, ten,
                                                                          QStringLiteral("10시"), ann.id));
        QVERIFY(stored);
        QCOMPARE(stored->scheduledTime, ten.addSecs(-1800));
        // The column is turned to UTC in the query, so the result does not depend on the database
        // session's time zone. At UTC+9 the expected text ends in T00:30 for 09:30 local, after
        // the lead of 1800.
        QCOMPARE(sqlText("select pre_notification_time::text || ' ' || to_char(scheduled_time at time zone 'UTC', "
                         "'YYYY-MM-DD\"T\"HH24:MI') from public.scheduled_notifications where appointment_id = $1::uuid",
                         *meeting.id),
                 QStringLiteral("1800 ") + ten.addSecs(-1800).toUTC().toString("yyyy-MM-ddTHH:mm"));
        // The timer is found by the appointment's id.
        QCOMPARE(toasts.pendingNotification(*meeting.id)->fireTime, ten.addSecs(-1800));

        AppointmentModel past = appointment(ann, {ann.id}, QStringLiteral("지남"), QDateTime::currentDateTime());
        past.id = await(repo.insertAppointment(past));
        // With a lead of 0 s the reminder time equals the start, here one second in the past. The
        // answer is then an empty optional and not an error.
        const QDateTime oneSecondAgo = QDateTime::currentDateTime().addSecs(-1);
        QCOMPARE(await(service.scheduleAppointmentNotification(*past.id, "b", 0s, oneSecondAgo, "t", ann.id)), std::nullopt);
        QCOMPARE(toasts.pendingNotification(*past.id), std::nullopt);
        QCOMPARE(sqlText("select count(*) from public.scheduled_notifications where appointment_id = $1::uuid", *past.id),
                 QStringLiteral("0"));

        // Cancelling drops the timer and the rows; cancelling again (nothing left) is fine.
        await(service.cancelAppointmentNotification(*meeting.id));
        // The second call finds neither timer nor row and must still succeed, unlike the second
        // deletion of an appointment.
        await(service.cancelAppointmentNotification(*meeting.id));
        QCOMPARE(toasts.pendingNotification(*meeting.id), std::nullopt);
        QCOMPARE(sqlText("select count(*) from public.scheduled_notifications where appointment_id = $1::uuid",
                         *meeting.id),
                 QStringLiteral("0"));
    }
};

// Supplies main with the application object, whose event loop the awaits and waits need.
QTEST_MAIN(CalendarStoresTest)
#include "calendar_stores_test.moc"
