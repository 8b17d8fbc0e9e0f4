// The calendar screen over the devserver: rows for the user and the followed
// users, which entries each view gets, the wide and narrow layouts, the user's
// own default project; and the calendar view's hit test and gestures.

#include "backend/auth/auth_client.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/calendar_screen.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/views/calendar_view/row_colors.h"
#include "features/calendar/views/widgets/appointment_dialog_parts.h"
#include "features/calendar/views/widgets/new_appointment_dialog.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {
// Shared by createUser() and the sign-in in initTestCase(), which have to agree.
const QString password = QStringLiteral("password-123");

// Builds an entry for the view alone, with nothing stored. The id serves as the subject as well,
// and the resources are the ids of the rows it lies in.
CalendarEntry entry(const QString& id, const QDateTime& start, int minutes, QStringList resources)
{
    return CalendarEntry{id, start, start.addSecs(minutes * 60), id, std::nullopt, std::nullopt, QColor(Qt::blue),
                         resources};
}
} // namespace

// The first slots work on the database that initTestCase() fills, with Ann signed in;
// timelineGestures() uses a bare view and controller and needs none of it. Slots run in the order
// declared, and rowsViewsAndLayouts() counts exactly three entries, so a slot that stores
// appointments, such as tapAndSaveNewAppointment(), has to come after it.
class CalendarScreenTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // Ann is signed in and follows Bob. Nobody follows Cy, so a third row on the screen would mean
    // that unfollowed users get in.
    TestUser ann, bob, cy;
    std::unique_ptr<testing::AppContainer> container;

    // The partners are passed as the text of a PostgreSQL array: "{id}" for one, "{}" for none.
    // The appointment starts at the database's now() and lasts an hour.
    void appointment(const TestUser& creator, const QString& title, const QString& partners)
    {
        harness->sql(QStringLiteral("insert into public.appointments (creator_id, partner_id, title, color, start_time, "
                                    "end_time) values ($1, $2, $3, '#2196f3', now(), now() + interval '1 hour')"),
                     {creator.id, partners, title});
    }

    // Sorted, so lists compared with it have to be written in sorted order too, as those in
    // rowsViewsAndLayouts() are.
    static QStringList subjects(const CalendarView& view)
    {
        QStringList seen;
        for (const CalendarEntry& e : view.entries())
            seen << e.subject;
        seen.sort();
        return seen;
    }

private slots:
    // Accounts come before the rows that carry their ids, and all rows are in place before Ann
    // signs in, so the screen's first load already finds them. A failure here keeps Qt Test from
    // running any slot.
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        cy = harness->createUser(QStringLiteral("cy@example.com"), password);
        for (const auto& [user, name] : {std::pair{&ann, "안나"}, std::pair{&bob, "보람"}, std::pair{&cy, "차윤"}})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                         {user->id, user->email, QString::fromUtf8(name)});
        harness->sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2)"),
                     {ann.id, bob.id});
        // Bob's shared project of the default title does not count as Ann's.
        harness->sql(QStringLiteral("insert into public.projects (title, creator_id, collaborators) values "
                                    "('오늘의 할일', $1, array[$2::uuid])"),
                     {bob.id, ann.id});
        appointment(ann, QStringLiteral("내 일정"), QStringLiteral("{") + ann.id + QStringLiteral("}"));
        appointment(bob, QStringLiteral("보람 일정"), QStringLiteral("{") + bob.id + QStringLiteral("}"));
        // Created by Ann but with no partner, not even herself; it tells apart views that go by
        // partner from views that take everything.
        appointment(ann, QStringLiteral("빈 일정"), QStringLiteral("{}"));
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
    }

    // The container and its providers end first, while the client they use is still connected.
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }

    // Fixes the hash and the palette's order, since a change to either would give users other
    // colours. 756227931 leaves 6 when divided by the palette's 25 colours, which is the index
    // expected for "abc". The empty string hashes to 1.
    void textHashPicksTheRowColour()
    {
        QCOMPARE(textHash(QString()), 1u);
        QCOMPARE(textHash(QStringLiteral("abc")), 756227931u);
        QCOMPARE(colorForUser(QStringLiteral("abc")), colorPalette().at(6));
        QCOMPARE(colorPalette().size(), 25);
        QCOMPARE(colorPalette().at(2), QColor(0xD2, 0x01, 0x00));
    }

    void rowsViewsAndLayouts()
    {
        CalendarScreen screen(*container);
        screen.resize(1000, 700);
        screen.show();
        CalendarView& view = screen.calendarView();
        // Two rows, Ann and Bob, and three entries: her two and his one. The user's own row comes
        // first and is named "나" and not by her stored name.
        QVERIFY(waitFor([&] { return view.rows().size() == 2 && view.entries().size() == 3; }));
        QCOMPARE(view.rows()[0].displayName, QStringLiteral("나"));
        QCOMPARE(view.rows()[0].id, ann.id);
        QCOMPARE(view.rows()[1].displayName, QStringLiteral("보람"));
        QCOMPARE(view.rows()[1].color, colorForUser(bob.id));

        // Timelines get every entry; one without partners lies in no row.
        int shownRows = 0;
        // Counts the pairs of entry and row that have a rectangle: Ann's entry in row 0, Bob's in
        // row 1 and the one without partners in neither, which makes 2.
        for (int i = 0; i < view.entries().size(); ++i)
            for (int row = 0; row < 2; ++row)
                shownRows += view.entryRect(i, row).has_value();
        QCOMPARE(shownRows, 2);

        // Day and month show only entries that have the user as a partner, so "빈 일정" is missing
        // there although Ann created it. The timelines leave nothing out.
        const QList<std::pair<CalendarViewKind, QStringList>> views{
            {CalendarViewKind::day, {"내 일정"}},
            {CalendarViewKind::month, {"내 일정"}},
            {CalendarViewKind::timelineMonth, {"내 일정", "보람 일정", "빈 일정"}},
            {CalendarViewKind::timelineWeek, {"내 일정", "보람 일정", "빈 일정"}},
        };
        // The entries are compared straight after setView(), so the change of view has to filter
        // them before it returns.
        for (const auto& [kind, expected] : views) {
            screen.controller().setView(kind);
            QCOMPARE(subjects(view), expected);
        }

        QVERIFY(screen.isWide());
        QVERIFY(testing::findChild<QWidget>(&screen, "tasksArea")->isVisible());
        QVERIFY(!testing::findChild<QWidget>(&screen, "tasksToggle")->isVisible());
        // Here the screen is its own window, so its width decides: one pixel below 1000 hides the
        // tasks area and brings in the toggle with its compact panel.
        screen.resize(999, 700);
        QVERIFY(!screen.isWide());
        QVERIFY(!testing::findChild<QWidget>(&screen, "tasksArea")->isVisible());
        QWidget* toggle = testing::findChild<QWidget>(&screen, "tasksToggle");
        QCOMPARE(toggle->toolTip(), QStringLiteral("Open Tasks"));
        screen.toggleTasksPanel();
        QCOMPARE(toggle->toolTip(), QStringLiteral("Hide Tasks"));
        QVERIFY(testing::findChild<QWidget>(&screen, "compactTasksPanel")->isVisible());

        // Ann gets her own default project beside Bob's shared one.
        QVERIFY(waitFor([&] {
            return harness->sql(QStringLiteral("select count(*) from public.projects where creator_id = $1 and title = "
                                               "'오늘의 할일'"),
                                {ann.id})
                       .text(0, 0) == u"1";
        }));
    }

    void newAppointmentDialog()
    {
        QWidget host;
        host.resize(1000, 700);
        const QDateTime start(QDate(2024, 5, 7), QTime(9, 30));
        const CalendarRow row{"나", ann.id, Qt::red, {}};
        // Stays empty until a dialog saves, so it shows both that the callback ran and what it was
        // given.
        std::optional<std::pair<CalendarEntry, std::chrono::seconds>> saved;
        const auto remember = [&](const CalendarEntry& e, std::chrono::seconds lead) { saved = {e, lead}; };

        NewAppointmentDialog plain(&host, start, colorPalette(), row, remember, {});
        // The dialog is on the stack, so deletion on close has to be off, or closing it would
        // delete an object that was never allocated with new. Being declared after host, it is
        // also destroyed before its parent.
        plain.setAttribute(Qt::WA_DeleteOnClose, false);
        // Saves with nothing touched and so shows the defaults: a stock title, an hour from 9:30
        // to 10:30, the first colour of the palette, the given row as the only resource and no
        // reminder.
        testing::findChild<QPushButton>(&plain, "appointmentSave")->click();
        QVERIFY(saved);
        QCOMPARE(saved->first.subject, QStringLiteral("New Appointment"));
        QCOMPARE(saved->first.start, start);
        QCOMPARE(saved->first.end, start.addSecs(3600));
        QCOMPARE(saved->first.color, colorPalette().first());
        QCOMPARE(saved->first.resourceIds, QStringList{ann.id});
        QCOMPARE(saved->second, 0s);

        NewAppointmentDialog titled(&host, start, colorPalette(), row, remember, {}, QStringLiteral("할 일"));
        titled.setAttribute(Qt::WA_DeleteOnClose, false);
        QCOMPARE(titled.result().subject, QStringLiteral("할 일"));
        auto* title = testing::findChild<QLineEdit>(&titled, "appointmentTitle");
        // A title emptied by editing stays empty: result() falls back neither to the title given
        // at the start nor to "New Appointment".
        title->setText(QStringLiteral("x"));
        title->clear();
        QCOMPARE(titled.result().subject, QString());

        // An end not after the start keeps "저장" inactive and the end in red; a new start moves the end.
        auto* save = testing::findChild<QPushButton>(&titled, "appointmentSave");
        // First an end at 9:29, before the start, then one equal to it; both are refused, so an
        // appointment cannot have zero length.
        titled.setEndTime(start.addSecs(-60));
        QVERIFY(!save->isEnabled());
        titled.setEndTime(start);
        QVERIFY(!save->isEnabled());
        // The end moves to an hour after the new start, 10:30 on the next day, which makes the
        // times valid and the button active again.
        titled.setStartTime(start.addDays(1));
        QCOMPARE(titled.endTime(), start.addDays(1).addSecs(3600));
        QVERIFY(save->isEnabled());

        // "None" needs no permission.
        titled.chooseNotificationTime(0s);
        QCOMPARE(titled.notificationTime(), 0s);
    }

    // Labels count whole minutes and leave out parts that are zero, so 30 seconds reads "0분" and
    // two hours has no minutes. Below one minute the "전" is dropped as well.
    void reminderLabelsAndCustomTotals()
    {
        const QList<std::pair<std::chrono::seconds, QString>> labels{
            {0s, "0분"}, {30s, "0분"}, {45min, "45분 전"}, {2h, "2시간 전"}, {24h + 2h + 30min, "1일 2시간 30분 전"}};
        for (const auto& [duration, label] : labels)
            QCOMPARE(formatDuration(duration), label);
        // The parts are added up before the total is judged: -1 hour and 90 minutes make 30
        // minutes and are accepted, while a total of zero or less gives no value. One day, one
        // hour and five minutes are 1440 + 60 + 5 = 1505 minutes.
        const QList<std::tuple<qint64, qint64, qint64, std::optional<std::chrono::seconds>>> totals{
            {0, 0, 0, std::nullopt}, {0, 0, -1, std::nullopt}, {0, -1, 90, 1800s}, {1, 1, 5, 1500min + 5min}};
        for (const auto& [days, hours, minutes, total] : totals)
            QCOMPARE(customTotal(days, hours, minutes), total);
        // The way back from a duration to its parts: 25 hours and 5 minutes split into 1, 1 and 5,
        // the same parts that customTotal() added up above.
        const DurationParts start = splitDuration(30min);
        QCOMPARE(std::tuple(start.days, start.hours, start.minutes), std::tuple(qint64(0), qint64(0), qint64(30)));
        const DurationParts custom = splitDuration(24h + 1h + 5min);
        QCOMPARE(std::tuple(custom.days, custom.hours, custom.minutes), std::tuple(qint64(1), qint64(1), qint64(5)));
        QCOMPARE(notificationPresets()[2].label, QStringLiteral("30분 전"));
        QCOMPARE(notificationPresets()[2].value, 1800s);
    }

    // An own timeline slot opens the dialog, another's does not; a save with
    // "30분 전" stores the appointment, arms a timer and writes a reminder row.
    void tapAndSaveNewAppointment()
    {
        CalendarScreen screen(*container);
        screen.resize(1280, 800);
        screen.show();
        QVERIFY(waitFor([&] { return screen.calendarView().rows().size() == 2; }));
        // Ten o'clock tomorrow, so a reminder half an hour earlier is still ahead at whatever hour
        // the test runs.
        const QDateTime slot = QDateTime(QDate::currentDate().addDays(1), QTime(10, 0));
        // Row 1 is Bob's and row 0 Ann's. The hits are handed straight to the handler, so this
        // slot does not depend on pixel positions.
        CalendarHit other{CalendarTarget::calendarCell, slot, 1, -1};
        screen.onCalendarTapped(other);
        QVERIFY(!screen.findChild<NewAppointmentDialog*>());
        CalendarHit own{CalendarTarget::calendarCell, slot, 0, -1};
        screen.onCalendarTapped(own);
        auto* dialog = screen.findChild<NewAppointmentDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->startTime(), slot);
        dialog->reject();

        // The id is left empty because the database assigns it on insert; the test then finds the
        // row by its title.
        CalendarEntry entry{QString(), slot, slot.addSecs(3600), QStringLiteral("알림 일정"), QStringLiteral("회의실"),
                            std::nullopt, QColor(0x1E, 0x88, 0xE5), {ann.id}};
        await(screen.onSaveNewAppointment(entry, 1800s));
        const QString id = harness->sql(QStringLiteral("select id::text from public.appointments where title = '알림 일정'"))
                               .text(0, 0);
        QVERIFY(!id.isEmpty());
        // The timer is filed under the id of the stored appointment, so it can only be armed once
        // the insert has returned. It is due at 9:30, the slot less 1800 seconds.
        QCOMPARE(NotificationService::instance().pendingNotification(id)->fireTime, slot.addSecs(-1800));
        // The reminder row holds the lead in seconds and is waited for, as it may be written after
        // the save has finished.
        QVERIFY(waitFor([&] {
            return harness->sql(QStringLiteral("select count(*) from public.scheduled_notifications where appointment_id = "
                                               "$1::uuid and pre_notification_time = 1800"),
                                {id})
                       .text(0, 0) == u"1";
        }));
    }

    // Hit tests and gestures of a timeline week: whole minutes, rows, moves
    // between rows, resizes by the edges, todo drops.
    void timelineGestures()
    {
        // Declared before the view that refers to it, so it is destroyed after it.
        CalendarController controller;
        const QDateTime monday(QDate(2024, 5, 6), QTime(0, 0));
        controller.setDisplayDate(monday);
        CalendarView view(controller);
        view.resize(1200, 400);
        view.show();
        view.setRows({{"나", "a", Qt::red, {}}, {"B", "b", Qt::green, {}}, {"C", "c", Qt::blue, {}}});
        const QDateTime ten(QDate(2024, 5, 6), QTime(10, 0));
        view.setEntries({entry("shared", ten, 60, {"a", "b", "c"})});
        // Brings ten o'clock and the quarter past two used below into the visible part; all the
        // points that follow are viewport coordinates.
        view.scrollToTime(QDateTime(QDate(2024, 5, 6), QTime(9, 0)));
        for (int row = 0; row < 3; ++row)
            QVERIFY(view.entryRect(0, row));

        // pointOf() gives the top of the row, so 20 pixels lead inside it. The entry ends at
        // eleven, so at 14:15 the hit is an empty cell, exact to the minute.
        const QPoint at1415 = view.pointOf(QDateTime(QDate(2024, 5, 6), QTime(14, 15)), 1) + QPoint(0, 20);
        CalendarHit hit = view.hitTest(at1415);
        QCOMPARE(hit.target, CalendarTarget::calendarCell);
        QCOMPARE(hit.row, 1);
        QCOMPARE(*hit.time, QDateTime(QDate(2024, 5, 6), QTime(14, 15)));
        QCOMPARE(hit.time->time().second(), 0);

        const QRectF box = *view.entryRect(0, 0);
        QCOMPARE(view.hitTest(box.center().toPoint()).target, CalendarTarget::appointment);
        // Ten pixels from the left is the column of row names, which keeps its place although the
        // timeline is scrolled.
        QCOMPARE(view.hitTest(QPoint(10, box.center().y())).target, CalendarTarget::resourceHeader);

        // Drag an hour right and a row down.
        QSignalSpy moved(&view, &CalendarView::entryMoved);
        const QPoint from = box.center().toPoint();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
        // Built by hand so that it carries the held left button; as is usual for moves in Qt, no
        // button is named as the cause.
        QMouseEvent move(QEvent::MouseMove, from + QPoint(50, CalendarView::rowHeight), view.viewport()->mapToGlobal(from),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &move);
        // The release point decides: one slotWidth is an hour, so 10:00-11:00 becomes 11:00-12:00,
        // and one rowHeight leads from row 0 to row 1.
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, from + QPoint(CalendarView::slotWidth, CalendarView::rowHeight));
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved[0][1].toDateTime(), ten.addSecs(3600));
        QCOMPARE(moved[0][2].toDateTime(), ten.addSecs(7200));
        QCOMPARE(moved[0][3].toInt(), 0);
        QCOMPARE(moved[0][4].toInt(), 1);

        // Pull the right edge half an hour further.
        QSignalSpy resized(&view, &CalendarView::entryResized);
        // Two pixels inside the right border take hold of the edge, whereas the centre would move
        // the whole entry. Half a slotWidth is 30 minutes, so the end goes from 11:00 to 11:30,
        // 5400 seconds after the start, which stays.
        const QPoint edge(int(box.right()) - 2, int(box.center().y()));
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, edge);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, edge + QPoint(CalendarView::slotWidth / 2, 0));
        QCOMPARE(resized.size(), 1);
        QCOMPARE(resized[0][1].toDateTime(), ten);
        QCOMPARE(resized[0][2].toDateTime(), ten.addSecs(5400));

        // A drop in the month view lands at nine on the cell's day.
        controller.setView(CalendarViewKind::month);
        QSignalSpy dropped(&view, &CalendarView::todoDropped);
        QMimeData data;
        data.setData(todoMimeType, "{\"id\":\"t1\"}");
        // A month row has seven columns, so three fourteenths of the width is the middle of the
        // second one. With a width of 1200, 85 * 3 = 255 lies in the column from about 171 to 343.
        // That is the day after the first visible day, as the last check expects.
        const QPoint cell(view.viewport()->width() / 14 * 3, CalendarView::monthHeaderHeight + 20);
        // Sent before the drop, as in a real drag, where Qt delivers a drop only to a widget that
        // has accepted the drag.
        QDragEnterEvent enter(cell, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(cell), Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(view.viewport(), &drop);
        QCOMPARE(dropped.size(), 1);
        const CalendarHit where = dropped[0][1].value<CalendarHit>();
        // A month cell gives a day but no hour, so the view supplies nine o'clock itself.
        QCOMPARE(where.time->time(), QTime(9, 0));
        QCOMPARE(where.time->date(), controller.firstVisibleDay().addDays(1));
    }
};

// The widgets need the QApplication that this macro sets up. The .moc include below it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CalendarScreenTest)
#include "calendar_screen_test.moc"
