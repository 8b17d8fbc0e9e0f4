// Appointments (creator, partners, followers of partners), shared projects and reminders.
#include "schema_world.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

// Seeds appointments, a shared project and reminders by direct SQL, then reads or writes them as
// user A, B or C, or signed out, and checks how many rows each request reaches. One world, built
// in initTestCase, serves all the tests, so changes made by one stay for the next. Qt Test runs
// the slots in declaration order, and the code relies on it: appointmentWrites ends by deleting
// the appointment that lists B, which appointmentReaders needs. Outcomes separate a refused
// request from one that succeeds and matches nothing.
class CalendarAccessTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SchemaWorld> world;
    QHash<QString, QString> appointments; // by the partners listed: "B", "A", "none"
    // Id of the one project, created by A with B as its only collaborator. sharedProject checks
    // after each data row that it still exists and still belongs to A.
    QString project;

    // Takes the partners as a PostgreSQL array literal, "{}" for nobody or "{id}" for one user,
    // which the statement casts to uuid[]. The creator is A in every case, and appointmentWrites
    // filters on the fixed times, so both places must change together.
    QString insertAppointment(const QString& partners)
    {
        return world->scalar(QStringLiteral(
                                 "insert into public.appointments (creator_id, partner_id, title, color, start_time, end_time) "
                                 "values ($1, $2::uuid[], '회의', '#2196f3', '2025-05-01T09:00:00+09:00', '2025-05-01T10:00:00+09:00') returning id"),
                             {world->id(QStringLiteral("A")), partners});
    }

private slots:
    void initTestCase()
    {
        // QFAIL returns from this slot, and Qt Test skips the remaining tests once initTestCase
        // has failed, so none of them meets a null world.
        try {
            world = std::make_unique<SchemaWorld>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const QString a = world->id(QStringLiteral("A"));
        const QString b = world->id(QStringLiteral("B"));
        appointments.insert(QStringLiteral("B"), insertAppointment(QStringLiteral("{%1}").arg(b)));
        // A lists themselves here. C follows only B, so this appointment has a partner whom C does
        // not follow.
        appointments.insert(QStringLiteral("A"), insertAppointment(QStringLiteral("{%1}").arg(a)));
        appointments.insert(QStringLiteral("none"), insertAppointment(QStringLiteral("{}")));
        world->harness().sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2)"),
                             {world->id(QStringLiteral("C")), b}); // C follows B
        project = world->scalar(QStringLiteral("insert into public.projects (title, creator_id, collaborators) "
                                               "values ('공유', $1, $2::uuid[]) returning id"),
                                {a, QStringLiteral("{%1}").arg(b)});
    }

    void appointmentReaders_data()
    {
        QTest::addColumn<QString>("partners");
        QTest::addColumn<QString>("reader");
        // Expected row count, where -1 means the request failed and 0 means it succeeded but
        // showed nothing.
        QTest::addColumn<int>("rows");
        QTest::newRow("creator") << "none" << "A" << 1;
        QTest::newRow("listed partner") << "B" << "B" << 1;
        QTest::newRow("follower of a listed partner") << "B" << "C" << 1;
        QTest::newRow("follower of nobody listed") << "A" << "C" << 0;
        QTest::newRow("unlisted user") << "A" << "B" << 0;
        QTest::newRow("nobody listed") << "none" << "B" << 0;
        // Signed out, the request must fail outright; an empty result would give 0 and not pass.
        QTest::newRow("signed out") << "B" << "anon" << -1;
    }
    void appointmentReaders()
    {
        QFETCH(QString, partners);
        QFETCH(QString, reader);
        QFETCH(int, rows);
        // Filtering by id keeps the other two appointments out of the count, so a successful read
        // gives 0 or 1.
        const Outcome o = SchemaWorld::run(world->from(reader, QStringLiteral("appointments")).select()
                                               .eq(QStringLiteral("id"), appointments.value(partners)));
        QCOMPARE(o.ok ? int(o.rows.size()) : -1, rows);
    }

    // A partner may take an appointment off their calendar but not edit it.
    void appointmentWrites_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        // The order of these rows matters. All four target the same appointment: the first two
        // must leave it alone, the creator's update changes only the title, which no filter uses,
        // and the partner's delete comes last because it removes the row.
        QTest::newRow("follower deletes") << "C" << "delete" << 0;
        QTest::newRow("partner updates") << "B" << "update" << 0;
        QTest::newRow("creator updates") << "A" << "update" << 1;
        QTest::newRow("partner deletes") << "B" << "delete" << 1;
    }
    void appointmentWrites()
    {
        QFETCH(QString, writer);
        QFETCH(QString, kind);
        QFETCH(int, rows);
        const QString id = appointments.value(QStringLiteral("B"));
        // The end filter is written in UTC: 01:00Z is 10:00+09:00, the stored end. It finds the
        // row only when the times are compared as instants and not as text.
        auto table = world->from(writer, QStringLiteral("appointments"));
        // Writes find their row by value: times with their offsets and the array literal.
        table = table.eq(QStringLiteral("start_time"), QStringLiteral("2025-05-01T09:00:00.000+09:00"))
                    .eq(QStringLiteral("end_time"), QStringLiteral("2025-05-01T01:00:00.000Z"))
                    .eq(QStringLiteral("partner_id"), QStringLiteral("{%1}").arg(world->id(QStringLiteral("B"))))
                    .eq(QStringLiteral("id"), id);
        // Both writes ask for the id back, so o.rows lists the rows that were really changed or
        // removed.
        const Outcome o = SchemaWorld::run(kind == QStringLiteral("delete")
                                               ? table.remove().select(QStringLiteral("id"))
                                               : table.update({{QStringLiteral("title"), QStringLiteral("바뀐 회의")}}).select(QStringLiteral("id")));
        // A writer without the right is not refused here: the write succeeds and matches no row.
        // An error therefore fails the test even where 0 rows are expected.
        QVERIFY2(o.ok, qPrintable(o.code));
        QCOMPARE(o.rows.size(), rows);
    }

    void sharedProject_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rows"); // -1: refused
        // The view is read without a filter, so 1 relies on this being the only project in the
        // world.
        QTest::newRow("collaborator reads the view") << "B" << "view" << 1;
        QTest::newRow("creator's view lists no own project") << "A" << "view" << 0;
        QTest::newRow("stranger reads the view") << "C" << "view" << 0;
        QTest::newRow("stranger completes") << "C" << "complete" << 0;
        QTest::newRow("collaborator completes") << "B" << "complete" << 1;
        // B may update this row, as the completion above shows, yet changing creator_id is
        // refused, hence -1 and not 0.
        QTest::newRow("collaborator takes it over") << "B" << "take_over" << -1;
        QTest::newRow("collaborator adds a todo") << "B" << "add_todo" << 1;
        // An insert has no existing row to miss, so a missing right shows as a failure, while the
        // stranger's update above gives 0.
        QTest::newRow("stranger adds a todo") << "C" << "add_todo" << -1;
        QTest::newRow("collaborator deletes") << "B" << "delete" << 0;
    }
    void sharedProject()
    {
        QFETCH(QString, who);
        QFETCH(QString, action);
        QFETCH(int, rows);
        Outcome o;
        if (action == QStringLiteral("view"))
            o = SchemaWorld::run(world->from(who, QStringLiteral("projects_with_user")).select());
        else if (action == QStringLiteral("complete"))
            o = SchemaWorld::run(world->from(who, QStringLiteral("projects"))
                                     .update({{QStringLiteral("is_completed"), true}, {QStringLiteral("completed_at"), QStringLiteral("2025-05-01T18:00:00.000+09:00")}})
                                     .eq(QStringLiteral("id"), project).select(QStringLiteral("id")));
        else if (action == QStringLiteral("take_over"))
            o = SchemaWorld::run(world->from(who, QStringLiteral("projects")).update({{QStringLiteral("creator_id"), world->id(who)}})
                                     .eq(QStringLiteral("id"), project).select(QStringLiteral("id")));
        else if (action == QStringLiteral("add_todo"))
            o = SchemaWorld::run(world->from(who, QStringLiteral("project_todos")).insert(QJsonObject{
                {QStringLiteral("project_id"), project}, {QStringLiteral("content"), QStringLiteral("할 일")},
                {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:00:00.000+09:00")}}).select(QStringLiteral("id")));
        else
            o = SchemaWorld::run(world->from(who, QStringLiteral("projects")).remove().eq(QStringLiteral("id"), project).select(QStringLiteral("id")));
        // Folds success and row count into one number, so a failed request cannot pass for an
        // empty one.
        QCOMPARE(o.ok ? int(o.rows.size()) : -1, rows);
        // Checked after every action, by SQL and not through the reply: a takeover or delete that
        // got through would leave 0 matching projects.
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.projects where id = $1 and creator_id = $2"),
                              {project, world->id(QStringLiteral("A"))}),
                 qint64(1));
    }

    void remindersAreTheirOwners()
    {
        // The appointment listing A is used because appointmentWrites has already deleted the one
        // listing B.
        const QString id = appointments.value(QStringLiteral("A"));
        for (const QString& who : {QStringLiteral("A"), QStringLiteral("B")})
            world->harness().sql(QStringLiteral("insert into public.scheduled_notifications (user_id, appointment_id, title, body, scheduled_time) "
                                                "values ($1, $2, 't', 'b', '2025-05-01T00:00:00Z')"),
                                 {world->id(who), id});
        // Two reminders exist for this appointment, one each for A and B, and an unfiltered read
        // as B returns one.
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("scheduled_notifications")).select()).rows.size(), 1);
        // B's delete by appointment id removes B's row only.
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("scheduled_notifications")).remove()
                                     .eq(QStringLiteral("appointment_id"), id)).ok);
        // Counted by SQL and not as B, who would see zero rows whether or not A's reminder had
        // survived.
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.scheduled_notifications where appointment_id = $1"), {id}), qint64(1));
        // Every column holds a usable value; what is wrong is only that B writes a reminder in A's
        // name. The 403 below is thus about ownership and not about malformed data.
        const Outcome forged = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("scheduled_notifications")).insert(QJsonObject{
            {QStringLiteral("user_id"), world->id(QStringLiteral("A"))}, {QStringLiteral("appointment_id"), id},
            {QStringLiteral("title"), QStringLiteral("t")}, {QStringLiteral("body"), QStringLiteral("b")},
            {QStringLiteral("scheduled_time"), QStringLiteral("2025-05-01T00:00:00.000Z")}}));
        QCOMPARE(forged.status, 403);
    }
};

// The guiless main starts a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(CalendarAccessTest)
#include "calendar_access_test.moc"
