// The calendar screen's appointment flows over the devserver: edit, delete,
// moves and resizes with their reminders, and todos dropped on the rows.

#include "backend/auth/auth_client.h"
#include "core/state/provider_container.h"
#include "core/time.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/views/calendar_screen.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/calendar_view/todo_drag.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;
using namespace std::chrono_literals;

// The tests write appointments straight into the database, wait until the signed-in user's
// calendar shows them, and then call the screen's handlers or drag with the mouse. Results are
// checked in up to four places: the stored row, the reminder rows, the in-process reminder timer
// and the recorded snack bars. Backend, container and screen are set up once and shared by the
// slots, so rows and messages from earlier slots remain. Each slot therefore works on its own ids
// and clears the messages where an old one could match.
class AppointmentFlowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // Ann is the signed-in user and Bob the one she follows, which makes her calendar row 0 and
    // his row 1.
    TestUser ann, bob;
    QString projectId, todoId;
    // Declared before the host, so that without the explicit cleanup the host and its screen would
    // still be destroyed first.
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<SnackBarRecorder> host;
    // Owned by the host widget through its parent, so it must not be deleted here and is gone once
    // the host is reset.
    CalendarScreen* screen = nullptr;
    // Fixed once when the test object is built, so passing midnight does not shift the expected
    // values. Lying on the next day, it leaves reminders such as 09:30 still ahead.
    const QDateTime tomorrow = QDateTime(QDate::currentDate().addDays(1), QTime(10, 0));

    // Inserts past the app, so a lead given here is stored but arms no timer. Returns the new
    // row's id.
    QString appointment(const TestUser& creator, const QString& title, const QStringList& partners,
                        std::optional<int> lead = std::nullopt)
    {
        // Partner ids are passed as one Postgres array literal such as {id1,id2}, and a missing
        // lead becomes SQL null. The appointment always lasts one hour.
        return harness
            ->sql(QStringLiteral("insert into public.appointments (creator_id, partner_id, title, color, start_time, "
                                 "end_time, pre_notification_time) values ($1, $2::uuid[], $3, '#2196f3', $4, $5, $6) "
                                 "returning id::text"),
                  {creator.id, QStringLiteral("{") + partners.join(u',') + QStringLiteral("}"), title,
                   timeutil::toIso(tomorrow), timeutil::toIso(tomorrow.addSecs(3600)),
                   lead ? std::optional(QString::number(*lead)) : std::nullopt})
            .text(0, 0);
    }

    // The expression is pasted into the statement, so it may be a column or a calculation such as
    // end_time - start_time, but must be text fixed in the tests. The id stays a bound parameter.
    // A row that no longer exists reads as an empty string, which the delete test uses.
    QString column(const QString& id, const QString& expression)
    {
        return harness->sql(QStringLiteral("select (%1)::text from public.appointments where id = $1::uuid").arg(expression),
                            {id})
            .text(0, 0);
    }

    // The database compares the instants itself, so neither the time zone nor the text form of a
    // timestamp can cause a false mismatch.
    bool storedAt(const QString& id, const QDateTime& start)
    {
        return harness->sql(QStringLiteral("select count(*) from public.appointments where id = $1::uuid and start_time = "
                                           "$2::timestamptz"),
                            {id, timeutil::toIso(start)})
                   .text(0, 0) == u"1";
    }

    // The reminder rows of an appointment, as "<lead>@<scheduled time>" in UTC.
    QStringList reminderRows(const QString& id)
    {
        // Converted to UTC and cut to the minute, in exactly the form reminderAt builds, so the
        // two can be compared as strings.
        const auto rows = harness->sql(
            QStringLiteral("select pre_notification_time::text || '@' || to_char(scheduled_time at time zone 'UTC', "
                           "'YYYY-MM-DD\"T\"HH24:MI') from public.scheduled_notifications where appointment_id = $1::uuid"),
            {id});
        QStringList found;
        for (int i = 0; i < rows.rows(); ++i)
            found << rows.text(i, 0);
        return found;
    }

    // The expected counterpart of a reminder row. For a lead of 1800 firing at 09:30 in a UTC+9
    // zone it gives "1800@", the date and "T00:30".
    static QString reminderAt(int lead, const QDateTime& fire)
    {
        return QString::number(lead) + u'@' + fire.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
    }

    // The index holds only for the current list; a reload may reorder it, so callers look it up
    // again instead of keeping it. Returns -1 when the entry is not shown.
    int entryIndex(const QString& id) const
    {
        const QList<CalendarEntry>& entries = screen->calendarView().entries();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].id == id)
                return i;
        return -1;
    }

    // Waits for the calendar to pick up the row. On a timeout the index is -1 and value() returns
    // a default entry, so the failure shows up in later checks rather than here.
    CalendarEntry shownEntry(const QString& id)
    {
        waitFor([&] { return entryIndex(id) >= 0; });
        return screen->calendarView().entries().value(entryIndex(id));
    }

    // Looks through everything recorded so far, so a test expecting a message that may already
    // have appeared must clear the list first. Text and color must match on the same message.
    bool snackBar(const QString& message, common::SnackBarColor color)
    {
        return waitFor([&] {
            for (const auto& shown : host->shown)
                if (shown.message == message && shown.color == color)
                    return true;
            return false;
        });
    }

    // The timer held in this process, as opposed to the database row that reminderRows reads; the
    // two can change at different moments.
    std::optional<NotificationService::PendingNotification> pending(const QString& id)
    {
        return NotificationService::instance().pendingNotification(id);
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        // The accounts alone are not enough: these rows give both users a profile and a name under
        // the same ids.
        for (const auto& [user, name] : {std::pair{&ann, "안나"}, std::pair{&bob, "보람"}})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                         {user->id, user->email, QString::fromUtf8(name)});
        // Following Bob is what gives his calendar a row; without it the wait for two rows below
        // would time out.
        harness->sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2)"),
                     {ann.id, bob.id});
        // Ann's project with one todo, listed from the screen's first project list on.
        projectId =
            harness->sql(QStringLiteral("insert into public.projects (title, creator_id) values ('보고', $1) returning id::text"),
                         {ann.id})
                .text(0, 0);
        todoId = harness->sql(QStringLiteral("insert into public.project_todos (project_id, content) values ($1, '보고서 "
                                             "쓰기') returning id::text"),
                              {projectId})
                     .text(0, 0);
        // The app has to be connected before the container hands out the repository used to sign
        // in.
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        // Signed in before the screen is built, so the screen starts out with Ann as its user.
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(QStringLiteral("password-123"))));
        host = std::make_unique<SnackBarRecorder>();
        host->resize(1280, 800);
        screen = new CalendarScreen(*container, host.get());
        screen->resize(1280, 800);
        host->show();
        // Later slots address rows by index, so both must be there before the first one runs.
        QVERIFY(waitFor([&] { return screen->calendarView().rows().size() == 2; }));
    }

    void cleanupTestCase()
    {
        // The host goes first because its screen was built on a reference to the container; the
        // connection is closed once neither is left.
        host.reset();
        container.reset();
        testing::disconnectApp();
    }

    // An edit moves the reminder with the start; "None" stores 0 and takes it down.
    void editMovesTheReminder()
    {
        const QString id = appointment(ann, QStringLiteral("편집 전"), {ann.id}, 1800);
        const CalendarEntry before = shownEntry(id);
        CalendarEntry edited = before;
        // Matches what the edit dialog returns, an entry without an id, so the screen has to take
        // the id from the entry before the edit.
        edited.id.clear();
        edited.subject = QStringLiteral("편집 후");
        edited.start = tomorrow.addSecs(3600);
        edited.end = tomorrow.addSecs(7200);
        // The start moves to 11:00 and the lead is one hour, so the reminder has to fire at 10:00,
        // which is exactly tomorrow.
        await(screen->onEditAppointment(before, edited, 3600s));
        QVERIFY(snackBar(QStringLiteral("일정이 수정되었습니다."), common::SnackBarColor::standard));
        QCOMPARE(column(id, "title"), QStringLiteral("편집 후"));
        QVERIFY(storedAt(id, edited.start));
        QCOMPARE(column(id, "pre_notification_time"), QStringLiteral("3600"));
        QVERIFY(pending(id));
        QCOMPARE(pending(id)->fireTime, tomorrow);
        // The timer is already in place when the edit finishes, but the reminder row is polled
        // for, as it may follow later.
        QVERIFY(waitFor([&] { return reminderRows(id) == QStringList{reminderAt(3600, tomorrow)}; }));

        await(screen->onEditAppointment(before, edited, 0s));
        QCOMPARE(column(id, "pre_notification_time"), QStringLiteral("0"));
        QVERIFY(!pending(id));
        QVERIFY(waitFor([&] { return reminderRows(id).isEmpty(); }));
    }

    // A partner who did not create the appointment cannot change it, and is told so.
    void editOfAnothersAppointmentFails()
    {
        // Ann is a partner, so the appointment shows in her calendar, but Bob created it.
        const QString id = appointment(bob, QStringLiteral("보람 회의"), {bob.id, ann.id});
        const CalendarEntry before = shownEntry(id);
        CalendarEntry edited = before;
        edited.subject = QStringLiteral("바꿈");
        // Drops messages of earlier slots, so only this edit can satisfy the check.
        host->shown.clear();
        await(screen->onEditAppointment(before, edited, 0s));
        QVERIFY(snackBar(QStringLiteral("일정 수정에 실패했습니다."), common::SnackBarColor::red));
        QCOMPARE(column(id, "title"), QStringLiteral("보람 회의"));
    }

    void deleteTakesTheReminderAlong()
    {
        // The inserted lead has no timer yet, so the entry is first saved unchanged to have a
        // reminder that the delete can remove.
        const QString id = appointment(ann, QStringLiteral("지울 일정"), {ann.id}, 1800);
        const CalendarEntry entry = shownEntry(id);
        await(screen->onEditAppointment(entry, entry, 1800s)); // arms the timer and writes the row
        QVERIFY(pending(id));
        QVERIFY(waitFor([&] { return reminderRows(id).size() == 1; }));
        await(screen->onDeleteAppointment(entry));
        QVERIFY(snackBar(QStringLiteral("일정이 삭제되었습니다."), common::SnackBarColor::standard));
        QVERIFY(!pending(id));
        QCOMPARE(column(id, "id"), QString());
        QVERIFY(waitFor([&] { return reminderRows(id).isEmpty(); }));

        // A row that cannot be read: the delete fails, and still leaves no timer behind.
        const QString gone = QStringLiteral("00000000-0000-4000-8000-000000000001");
        // The timer is armed directly for an id with no appointment behind it. The id is a
        // well-formed UUID, so the delete fails for want of a row and not over its syntax.
        NotificationService::instance().scheduleAppointmentNotification(QStringLiteral("x"), gone, 60s, tomorrow,
                                                                        QStringLiteral("x"));
        QVERIFY(pending(gone));
        CalendarEntry missing = entry;
        missing.id = gone;
        await(screen->onDeleteAppointment(missing));
        QVERIFY(snackBar(QStringLiteral("일정 삭제에 실패했습니다."), common::SnackBarColor::red));
        QVERIFY(!pending(gone));
    }

    // A day-view move is stored and re-arms the reminder; a move between
    // timeline rows only shows until the stored rows come back; a failed
    // resize is reported like a failed move.
    void movesAndResizes()
    {
        const QString id = appointment(ann, QStringLiteral("옮길 일정"), {ann.id}, 1800);
        // The entry needs a box in the day view of its own date, or there would be nothing to grab
        // with the pointer.
        screen->controller().setView(CalendarViewKind::day);
        screen->controller().setDisplayDate(tomorrow);
        // Called only for its wait; the returned entry is not needed.
        shownEntry(id);
        // Dragged an hour down with the pointer.
        CalendarView& view = screen->calendarView();
        // Scrolls to 09:00, an hour above the entry, so that both the box and the place it is
        // dropped can be reached.
        view.scrollToTime(tomorrow.addSecs(-3600));
        const std::optional<QRectF> box = view.entryRect(entryIndex(id));
        QVERIFY(box);
        const QPoint from = box->center().toPoint();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
        // Built by hand so that it states the left button as held; a move between press and
        // release is what makes this a drag and not a click.
        QMouseEvent move(QEvent::MouseMove, from + QPoint(0, 30), view.viewport()->mapToGlobal(from), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &move);
        // One hourHeight below the grab point is one hour later, so 10:00 becomes 11:00. The
        // release sets the final place, not the 30 pixels of the move before it.
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, from + QPoint(0, CalendarView::hourHeight));
        QVERIFY(waitFor([&] { return storedAt(id, tomorrow.addSecs(3600)); }));
        QCOMPARE(column(id, "pre_notification_time"), QStringLiteral("1800"));
        // The lead stays at half an hour, so with the start at 11:00 the reminder fires at 10:30,
        // which is tomorrow plus 1800 seconds.
        QVERIFY(waitFor([&] { return pending(id) && pending(id)->fireTime == tomorrow.addSecs(1800); }));
        QVERIFY(waitFor([&] { return reminderRows(id) == QStringList{reminderAt(1800, tomorrow.addSecs(1800))}; }));

        screen->controller().setView(CalendarViewKind::timelineWeek);
        // Waits for the reloaded entry at 11:00, since the next call uses its index at once.
        QVERIFY(waitFor([&] { return entryIndex(id) >= 0 && screen->calendarView().entries()[entryIndex(id)].start ==
                                                                 tomorrow.addSecs(3600); }));
        // Moves it to 12:00–13:00 and from row 0 to row 1. The screen shows Bob as the owner
        // straight away, before anything could be read back.
        screen->onEntryMoved(entryIndex(id), tomorrow.addSecs(7200), tomorrow.addSecs(10800), 0, 1);
        const CalendarEntry shown = screen->calendarView().entries()[entryIndex(id)];
        QCOMPARE(shown.resourceIds, QStringList{bob.id});
        // A write that must not happen cannot be waited for, so this leaves time for a wrong one
        // to arrive before checking that 11:00 is still stored.
        QTest::qWait(300);
        QVERIFY(storedAt(id, tomorrow.addSecs(3600)));

        // Created by Bob with Ann as a partner: visible to her, but not hers to change.
        const QString bobs = appointment(bob, QStringLiteral("보람 일정"), {ann.id, bob.id});
        const CalendarEntry theirs = shownEntry(bobs);
        host->shown.clear();
        screen->onEntryResized(entryIndex(bobs), theirs.start, theirs.end.addSecs(1800), 0);
        QVERIFY(snackBar(QStringLiteral("일정 수정에 실패했습니다."), common::SnackBarColor::red));
        QVERIFY(storedAt(bobs, tomorrow));
    }

    // A todo on the own row at 14:00 becomes 14:00–15:00; on the row of
    // someone outside the project it only brings the orange notice.
    void todoDrops()
    {
        TodoModel todo;
        todo.id = todoId;
        todo.projectId = projectId;
        todo.content = QStringLiteral("보고서 쓰기");
        screen->controller().setView(CalendarViewKind::timelineWeek);
        const QDateTime two(tomorrow.date(), QTime(14, 0));
        // Counts by title, which no other slot uses, so it sees only what the drops create.
        const auto count = [&] {
            return harness->sql(QStringLiteral("select count(*) from public.appointments where title = '보고서 쓰기'")).text(0, 0);
        };

        host->shown.clear();
        // Row 1 is Bob, who has no part in Ann's project. This comes before the allowed drop,
        // because the count must still be zero here.
        screen->onTodoDropped(todoDragData(todo), CalendarHit{CalendarTarget::calendarCell, two, 1, -1});
        QVERIFY(snackBar(QStringLiteral("협업자의 일정에만 할 일을 추가할 수 있습니다."), common::SnackBarColor::orange));
        QCOMPARE(count(), QStringLiteral("0"));

        screen->onTodoDropped(todoDragData(todo), CalendarHit{CalendarTarget::calendarCell, two, 0, -1});
        QVERIFY(snackBar(QStringLiteral("할 일 \"보고서 쓰기\"이(가) 일정으로 생성되었습니다."), common::SnackBarColor::green));
        // The count was zero before this drop, so the title finds the row the drop has just made.
        const QString id =
            harness->sql(QStringLiteral("select id::text from public.appointments where title = '보고서 쓰기'")).text(0, 0);
        QVERIFY(storedAt(id, two));
        QCOMPARE(column(id, "end_time - start_time"), QStringLiteral("01:00:00"));
        QCOMPARE(column(id, "partner_id"), QStringLiteral("{") + ann.id + u'}');
        QCOMPARE(column(id, "color"), QStringLiteral("#8bc34a"));
        QCOMPARE(todoFromDragData("not a todo"), std::optional<TodoModel>());
    }
};

// Runs the slots in the order they are declared, after initTestCase and before cleanupTestCase.
QTEST_MAIN(AppointmentFlowsTest)
#include "appointment_flows_test.moc"
