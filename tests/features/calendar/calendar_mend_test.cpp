// The calendar as a user meets it, offscreen against the in-process devserver:
// a desktop without notifications is told once, in Korean, and reminders show
// inside the application; the screen's layout by the window's width, the
// timeline opening half an hour before now, followed users' appointments
// arriving with the follow, a deleted appointment's pill going, the colour
// list staying by its box, the to-do dialog staying put after its error, and
// the appointments following a change of account.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/signed_in_user.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/calendar/repositories/appointment_repository.h"
#include "features/calendar/service/notification_service.h"
#include "features/calendar/views/calendar_screen.h"
#include "features/calendar/views/calendar_view/calendar_view.h"
#include "features/calendar/views/calendar_view/row_colors.h"
#include "features/calendar/views/projects/add_todo_dialog.h"
#include "features/calendar/views/projects/projects_panel.h"
#include "features/calendar/views/projects/todo_row.h"
#include "features/calendar/views/widgets/appointment_info_widget.h"
#include "features/calendar/views/widgets/new_appointment_dialog.h"
#include "platform/preferences/preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/captured_output.h"
#include "support/fakes/fake_toast_presenter.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::calendar;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {

// Both accounts are created with this password, and every later sign-in, in initTestCase() and in
// switchTo(), has to use the same one.
const QString password = QStringLiteral("password-123");
// The path is joined at compile time from adjacent literals, so VANTOREL_TEST_ASSETS_DIR has to
// expand to a quoted string.
const QString logoAsset = QStringLiteral(VANTOREL_TEST_ASSETS_DIR "/icon/Vantorel_logo.png");

// The calendar screen opened beside a rail in a shown window, as the shell
// shows it; the window records its snack bars.
struct Shown {
    // Owns the rail, the layout and the screen through Qt parenthood, so the raw screen pointer is
    // valid exactly as long as this Shown lives.
    SnackBarRecorder window;
    CalendarScreen* screen;
    // The window is sized and shown before the screen is built, so whatever the screen does while
    // it is being built already finds a visible window. The rail has a fixed width and the screen
    // takes the rest: a window 1000 wide leaves the screen 932.
    Shown(state::ProviderContainer& container, QSize size)
    {
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* rail = new QWidget(&window);
        rail->setFixedWidth(68);
        row->addWidget(rail);
        window.resize(size);
        window.show();
        screen = new CalendarScreen(container, &window);
        row->addWidget(screen, 1);
    }
    // Counts exact matches among the messages recorded since this window was made. Each Shown has
    // a recorder of its own, so a new visit starts from zero.
    int count(const QString& message) const
    {
        int n = 0;
        for (const auto& s : window.shown)
            n += s.message == message;
        return n;
    }
};

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one harness, one database
// and one signed-in container. Rows written by one slot are still there for the next, so a slot
// that needs a certain state either relies on that order or restores it: the follow test removes
// its follow again, and the account test clears all follows before it begins. A new slot has to
// fit into that sequence.
class CalendarMendTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    // Filled in by initTestCase(). Ann is signed in for all the slots; only the last one switches
    // to Bob, and it switches back.
    TestUser ann, bob;
    std::unique_ptr<testing::AppContainer> container;

    // Inserts an hour-long appointment with its creator as the only partner and returns the new
    // row's id. The offset is counted from the database's now(): -10 gives one that began ten
    // minutes ago and ends in fifty, 0 one that begins with the insert.
    QString appointment(const TestUser& creator, const QString& title, int startInMinutes = 0)
    {
        return harness
            ->sql(QStringLiteral("insert into public.appointments (creator_id, partner_id, title, color, start_time, end_time) "
                                 "values ($1, array[$1::uuid], $2, '#2196f3', now() + make_interval(mins => $3::int), "
                                 "now() + make_interval(mins => $3::int + 60)) returning id"),
                  {creator.id, title, QString::number(startInMinutes)})
            .text(0, 0);
    }
    // Sorted, so that checks do not depend on the order in which the view holds its entries.
    // Duplicates are kept.
    static QStringList subjects(const CalendarView& view)
    {
        QStringList seen;
        for (const CalendarEntry& e : view.entries())
            seen << e.subject;
        seen.sort();
        return seen;
    }

private slots:
    // The accounts come first because the profile rows and the appointment refer to their ids, and
    // the harness has to be running before connectApp() uses it. If a check fails here, Qt Test
    // runs none of the test slots.
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, '안나'), "
                                    "($3::uuid, $4, '보람')"),
                     {ann.id, ann.email, bob.id, bob.email});
        appointment(bob, QStringLiteral("보람 일정")); // Ann sees it once she follows Bob
        QVERIFY(connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        await(container->read(authentication::autRepo)->signIn(ann.email, Secret(password)));
    }
    // The container goes before the connection, so its providers are not left running on a client
    // that has been taken away.
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }

    // Without a notification service the log names the platform and the
    // reason; the user hears once, when a window can show it; reminders and
    // the unread alert show in the application.
    void desktopWithoutNotificationsIsToldOnce()
    {
        QTemporaryDir dir;
        auto record = std::make_shared<FakeToastRecord>();
        // Makes the fake presenter's initialization fail with this text, which must turn up
        // unchanged in the log line checked below.
        record->failInitialize = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
        // Stands for whether any window can show a message yet. The callback returns it, and that
        // result tells the service whether the user was reached. At the first initialize() it is
        // false, so the notice is still owed; the second delivers it; the third must stay silent.
        bool windowShown = false;
        QStringList inApp;
        QList<bool> waited; // whether each message waited for a free snack bar
        NotificationService service(FakeToastPresenter::factory(record),
                                    std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("p.ini"))),
                                    logoAsset, [&](const QString& message, bool waitsItsTurn) {
                                        if (windowShown) {
                                            inApp << message;
                                            waited << waitsItsTurn;
                                        }
                                        return windowShown;
                                    });
        QStringList errors;
        // The callback given to initialize() collects errors. It must stay empty, because a
        // desktop without notifications is told through the notice and not reported as an error.
        const auto initialize = [&] { await(service.initialize([&](const QString& m) { errors << m; })); };

        // Only the first initialize() is captured, the one that can reach nobody but the log.
        CapturedOutput output;
        initialize(); // at start-up, before the window shows
        const QString log = output.finish();
        QVERIFY2(log.contains(QStringLiteral("notification init failed on ") + QSysInfo::prettyProductName()
                              + QStringLiteral(": org.freedesktop.DBus.Error.ServiceUnknown")),
                 qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("Windows")));
        windowShown = true;
        initialize(); // the calendar, twice
        initialize();
        QCOMPARE(inApp, QStringList{NotificationService::desktopUnavailableNotice});
        QVERIFY(errors.isEmpty());

        // With a lead of zero the reminder is due at the appointment's own time, 50 ms from now.
        // It comes from a timer, hence the wait. The in-application text is the title, a colon and
        // the body.
        service.scheduleAppointmentNotification(QStringLiteral("10분 후 회의"), QStringLiteral("a"), 0ms,
                                                QDateTime::currentDateTime().addMSecs(50), QStringLiteral("일정 알림"));
        QVERIFY(waitFor([&] { return inApp.size() == 2; }));
        QCOMPARE(inApp.last(), QStringLiteral("일정 알림: 10분 후 회의"));
        // Checked without a wait: the message has to be handed over before the call returns.
        service.showImmediateNotification(QStringLiteral("읽지 않은 알림이 1개 있습니다."), QStringLiteral("u"));
        QCOMPARE(inApp.last(), QStringLiteral("읽지 않은 알림: 읽지 않은 알림이 1개 있습니다."));
        // None of the messages may also have gone to the toast presenter.
        QVERIFY(record->shown.isEmpty());
        QCOMPARE(waited, (QList<bool>{true, false, false})); // the notice never replaces another message; reminders do
    }

    // The screen's own service over this test's session bus, which has no notification service.
    void calendarVisitsSayItOnce()
    {
        for (int visit = 0; visit < 3; ++visit) {
            Shown shown(*container, {1280, 800});
            if (visit == 0)
                QVERIFY(waitFor([&] { return shown.count(NotificationService::desktopUnavailableNotice) == 1; }));
            // Ann follows nobody yet, so there is one row, her own. Waiting for it also gives the
            // screen time to load; without that, the check for zero notices on later visits could
            // pass before anything had happened.
            QVERIFY(waitFor([&] { return shown.screen->calendarView().rows().size() == 1; }));
            if (visit > 0)
                QCOMPARE(shown.count(NotificationService::desktopUnavailableNotice), 0);
            for (const auto& s : shown.window.shown)
                QVERIFY2(s.color != common::SnackBarColor::red, qPrintable(s.message));
        }
    }

    // The wide layout depends on the window and not on the screen: at a window width of 1000 the
    // screen has only 932 and is still wide, while 999 makes it narrow.
    void layoutByTheWindowsWidthAndTimelineNearNow()
    {
        Shown shown(*container, {1000, 700});
        QVERIFY(shown.screen->width() < 1000); // the rail takes its part
        QVERIFY(shown.screen->isWide());
        QVERIFY(waitFor([&] { return testing::findChild<QWidget>(shown.screen, "tasksArea")->isVisible(); }));
        shown.window.resize(999, 700);
        QVERIFY(waitFor([&] { return !shown.screen->isWide(); }));

        // The timeline opens at now - 30 minutes, not at the week's first midnight.
        CalendarView& view = shown.screen->calendarView();
        QVERIFY(waitFor([&] { return view.isVisible(); }));
        const QDateTime display = shown.screen->controller().displayDate();
        const QDateTime weekStart(shown.screen->controller().firstVisibleDay(), QTime(0, 0));
        // An hour is slotWidth pixels, so the offset is the minutes since the week's start times
        // slotWidth / 60. Half past ten on the second day is 2070 minutes, or 34.5 slots. Late in
        // the week the scroll bar ends before that point, hence the minimum; the check below
        // allows one pixel for rounding.
        const int expected = std::min(int(weekStart.secsTo(display) / 60 * CalendarView::slotWidth / 60),
                                      view.horizontalScrollBar()->maximum());
        QVERIFY(std::abs(view.horizontalScrollBar()->value() - expected) <= 1);
        // 1800 seconds is the half hour; the two minutes of tolerance cover the time spent since
        // the screen opened.
        QVERIFY(std::abs(display.secsTo(QDateTime::currentDateTime()) - 1800) < 120);
    }

    // Bob's appointment was stored in initTestCase(), so no appointment changes while this runs.
    // The follow alone has to bring in his row and his entries, and its removal has to take the
    // entries away again.
    void followedUsersAppointmentsArriveWithTheFollow()
    {
        Shown shown(*container, {1280, 800});
        CalendarView& view = shown.screen->calendarView();
        QVERIFY(waitFor([&] { return view.rows().size() == 1; }));
        QVERIFY(!subjects(view).contains(QStringLiteral("보람 일정")));
        harness->sql(QStringLiteral("insert into public.user_follows (follower_id, following_id) values ($1, $2)"),
                     {ann.id, bob.id});
        QVERIFY(waitFor([&] { return view.rows().size() == 2; }, 15000));
        QVERIFY(waitFor([&] { return subjects(view).contains(QStringLiteral("보람 일정")); }, 15000));
        // Also puts back the state without follows for the slots after this one.
        harness->sql(QStringLiteral("delete from public.user_follows where follower_id = $1"), {ann.id});
        QVERIFY(waitFor([&] { return !subjects(view).contains(QStringLiteral("보람 일정")); }, 15000));
    }

    // A to-do linked to a running appointment shows a pill with its status, and deleting the
    // appointment has to clear it. The first wait is essential: status() is empty before the panel
    // has loaded too, so without it the last wait would pass at once.
    void deletedAppointmentTakesItsPill()
    {
        const QString id = appointment(ann, QStringLiteral("회의"), -10); // under way
        const QString project = harness
                                    ->sql(QStringLiteral("insert into public.projects (title, creator_id) values ('알약', $1) "
                                                         "returning id"),
                                          {ann.id})
                                    .text(0, 0);
        harness->sql(QStringLiteral("insert into public.project_todos (project_id, content, appointment_id) values ($1, "
                                    "'회의 준비', $2)"),
                     {project, id});
        SnackBarRecorder window;
        auto* panel = new ProjectsPanel(*container, &window);
        window.resize(420, 700);
        panel->resize(window.size());
        window.show();
        // The rows may be built again: the pill is looked up each time.
        const auto status = [&] {
            // No pill and a pill without text both give an empty string, and either counts as
            // gone.
            auto* pill = panel->findChild<AppointmentInfoWidget*>();
            return pill ? pill->statusText() : QString();
        };
        QVERIFY(waitFor([&] { return status() == u"진행중"; }, 15000));
        harness->sql(QStringLiteral("delete from public.appointments where id = $1"), {id});
        QVERIFY(waitFor([&] { return status().isEmpty(); }, 15000));
    }

    void colourListDropsFromItsBox()
    {
        QWidget host;
        host.resize(800, 600);
        host.show();
        const CalendarRow row{"나", ann.id, Qt::red, {}};
        auto* dialog = new NewAppointmentDialog(&host, QDateTime::currentDateTime(), colorPalette(), row,
                                                [](const CalendarEntry&, std::chrono::seconds) {}, {});
        // open() returns at once, whereas exec() would hold the test in the dialog's own event
        // loop.
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* colours = testing::findChild<QComboBox>(dialog, "colorMenu");
        QVERIFY(colours);
        QCOMPARE(colours->count(), 25);
        colours->showPopup();
        // The list drops down in a top-level window of its own, whose geometry is in screen
        // coordinates. The box is therefore mapped to the screen before the two are compared.
        QWidget* list = colours->view()->window();
        QVERIFY(waitFor([&] { return list->isVisible(); }));
        const QRect box(colours->mapToGlobal(QPoint(0, 0)), colours->size());
        const QRect popup = list->geometry();
        QVERIFY(popup.top() >= box.bottom() - 1 || popup.bottom() <= box.top() + 1); // beside the box, not over it
        QVERIFY(popup.height() < 25 * colours->view()->sizeHintForRow(0)); // a scrolling part of the 25
        colours->hidePopup();
        dialog->reject();
    }

    void todoDialogStaysCentredAfterItsError()
    {
        SnackBarRecorder window;
        window.resize(800, 600);
        window.show();
        // This project is never stored; the dialog needs it only as a value, since the empty
        // submit stops at the field's error.
        ProjectModel project;
        project.id = QStringLiteral("p");
        project.title = QStringLiteral("오늘의 할일");
        project.creatorId = ann.id;
        auto* dialog = new AddTodoDialog(*container, project, &window);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QPoint centre = window.geometry().center();
        // Both are top-level windows, so their geometries share screen coordinates. Two pixels
        // allow for halving odd sizes.
        QVERIFY((dialog->geometry().center() - centre).manhattanLength() <= 2);
        dialog->submit(); // nothing typed
        QVERIFY(testing::findChild<QLabel>(dialog, "todoFieldError")->isVisible());
        // Measured again with the error showing, against the centre taken before; the wait leaves
        // time for a new layout.
        QVERIFY(waitFor([&] { return (dialog->geometry().center() - centre).manhattanLength() <= 2; }));
        QVERIFY(dialog->isVisible());
        dialog->reject();
    }

    // Watched across a change of account, the appointments are the new account's only.
    void appointmentsFollowTheAccount()
    {
        harness->sql(QStringLiteral("delete from public.user_follows"));
        appointment(ann, QStringLiteral("안나 일정"));
        appointment(bob, QStringLiteral("보람 비공개"));
        QObject screen;
        container->watch(appointmentStreamProvider, &screen, [](const auto&) {});
        // False while the provider has no value, so "not shown" is also true during loading. Each
        // absence is therefore checked only once the other account's title is there.
        const auto shows = [&](const QString& title) {
            const state::AsyncValue<QList<AppointmentModel>> rows = container->read(appointmentStreamProvider);
            if (!rows.hasValue())
                return false;
            return std::any_of(rows.value().begin(), rows.value().end(),
                               [&](const AppointmentModel& a) { return a.title == title; });
        };
        QVERIFY(waitFor([&] { return shows(QStringLiteral("안나 일정")); }, 15000));
        QVERIFY(!shows(QStringLiteral("보람 비공개")));
        // Signs out and in on the client itself, then waits until the provider for the signed-in
        // user reports the new id. Only after that do the waits for appointments say anything
        // about the new account.
        const auto switchTo = [&](const TestUser& who) {
            await(testing::appClient().auth().signOut());
            await(testing::appClient().auth().signInWithPassword(who.email, Secret(password)));
            return waitFor([&] { return container->read(common::signedInUserIdProvider) == who.id; }, 15000);
        };
        QVERIFY(switchTo(bob));
        QVERIFY(waitFor([&] { return shows(QStringLiteral("보람 비공개")) && !shows(QStringLiteral("안나 일정")); }, 15000));
        QVERIFY(switchTo(ann));
        QVERIFY(waitFor([&] { return shows(QStringLiteral("안나 일정")) && !shows(QStringLiteral("보람 비공개")); }, 15000));
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file has to be included
// after it because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(CalendarMendTest)
#include "calendar_mend_test.moc"
