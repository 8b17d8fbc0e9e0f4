// The navigation shell inside the main window's root view, against the
// in-process devserver: rail or bottom bar by width, the unread badge, the
// avatar's fallback letter, the sign-out flow, and the once-per-sign-in
// toasts and reminder restore through a recording toast presenter.

#include "app/tessaline.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "app/navigation/bottom_user_avatar.h"
#include "app/navigation/main_navigation.h"
#include "app/navigation/navigation_entries.h"
#include "app/navigation/shell_toasts.h"
#include "app/navigation/unread_badge.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/user_avatar.h"
#include "core/state/provider_container.h"
#include "features/calendar/service/notification_service.h"
#include "features/mention/repositories/mention_repository.h"
#include "features/mention/view_models/mention_view_model.h"
#include "platform/preferences/preferences.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_toast_presenter.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

namespace {
// Gives a task without a result a value to wait for: true comes back only when the task has
// completed, and an exception passes on through the co_await. The task is taken by value so that
// the coroutine owns it until it ends.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}
} // namespace

// The backend, the two users, the note, its comment and the toast service live for the whole run.
// The container and root view belong to one test: open() builds them and cleanup() drops them. The
// app's client is shared as well, so a sign-in carries over from one test to the next.
class MainNavigationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    std::unique_ptr<backend::BackendClient> bobClient;
    QString noteId, annComment;
    QTemporaryDir dir;
    // Shared with the fake presenter, so the tests can read and clear what the toast service has
    // shown.
    std::shared_ptr<FakeToastRecord> toastRecord;
    std::unique_ptr<calendar::NotificationService> toasts;
    // Declared before the root view, which is built on a reference to it and so has to be
    // destroyed first.
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<app::Tessaline> root;

    // Null while no shell is on screen, so tests that wait for a page or a sign-in check it before
    // use.
    app::MainNavigation* shell() { return root->router().shell(); }
    void signIn() { await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123")))); }

    // The root view at a size, signed in, on "/board".
    void open(int width, int height = 800)
    {
        // No root view may exist at this point, as replacing the container would destroy the one
        // it refers to. cleanup() takes care of that between tests.
        container = std::make_unique<testing::AppContainer>();
        // Both overrides are in place before the root view is built, so it starts with the
        // temporary preferences and the recording toast service.
        container->setState(router::routerPreferencesProvider,
                            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("prefs.ini"))));
        container->setState(app::shellToastServiceProvider, toasts.get());
        // The session usually survives from the previous test. Only a test that ended signed out,
        // such as the logout test, makes a new sign-in necessary.
        if (!testing::appClient().auth().currentSession())
            signIn();
        root = std::make_unique<app::Tessaline>(*container);
        root->resize(width, height);
        root->show();
        root->router().go(QStringLiteral("/board"));
        // Comparing the two with != demands exactly one of rail and bottom bar, so a shell with
        // neither or both does not count as ready.
        QVERIFY(waitFor([&] { return root->router().path() == QStringLiteral("/board") && shell() && shell()->showsRail() != shell()->showsBottomBar(); }));
    }
    // Counts by tag prefix, so other toasts in the same record, such as those for mentions, are
    // left out.
    int unreadToasts() const
    {
        int n = 0;
        for (const ShownToast& t : toastRecord->shown)
            n += t.tag.startsWith(QStringLiteral("unread_notifications_"));
        return n;
    }

private slots:
    void initTestCase()
    {
        // The harness reports a failed start by throwing. Turning that into a test failure shows
        // the reason and keeps the tests from running without a backend.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        // The empty name makes the avatar fall back to the email address, and is_online starts as
        // true so that the logout test can see it change.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name, is_online) values ($1::uuid, $2, '', true)"),
                     {ann.id, ann.email});
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, '밥')"), {bob.id, bob.email});
        noteId = harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, is_shared, can_fork) "
                                             "values ('n', '[]', $1, 'public', true, true) returning id"), {ann.id}).text(0, 0);
        annComment = harness->sql(QStringLiteral("insert into note_comments (note_id, creator_id, content) "
                                                 "values ($1, $2, 'hi') returning id"), {noteId, ann.id}).text(0, 0);
        // Bob has a client of his own, so he can write mentions while the app stays signed in as
        // Ann.
        bobClient = harness->userClient(bob);
        toastRecord = std::make_shared<FakeToastRecord>();
        toasts = std::make_unique<calendar::NotificationService>(
            FakeToastPresenter::factory(toastRecord),
            std::make_shared<platform::Preferences>(dir.filePath(QStringLiteral("toasts.ini"))), QString());
        // The service is ready before any shell can use it.
        await(toasts->initialize());
        QVERIFY(connectApp(*harness));
    }
    void cleanup()
    {
        // The root view goes before the container it was built on.
        root.reset();
        container.reset();
        // Unread rows left behind would add to the next test's badge and toast.
        harness->sql(QStringLiteral("delete from public.notifications"));
    }
    void cleanupTestCase()
    {
        // The containers held only a plain pointer to this service. The last cleanup() has already
        // dropped them, so nothing refers to it now.
        toasts.reset();
        testing::disconnectApp();
    }

    // The rows sit on both sides of the limit: 1000 is wide enough for the rail, 999 is not.
    void railOrBottomBarByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::newRow("1280") << 1280 << true;
        QTest::newRow("1000") << 1000 << true;
        QTest::newRow("999") << 999 << false;
        QTest::newRow("900") << 900 << false;
    }
    void railOrBottomBarByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, rail);
        open(width);
        QCOMPARE(shell()->showsRail(), rail);
        QCOMPARE(shell()->showsBottomBar(), !rail);
        // The entry of the open page is selected; a click goes to its route.
        auto* notes = testing::findChild<QWidget>(shell(), rail ? QStringLiteral("rail_Note") : QStringLiteral("bottom_Note"));
        QVERIFY(notes);
        click(notes);
        QVERIFY(waitFor([&] { return root->router().path() == QStringLiteral("/notes"); }));
    }

    // 99 is the last count shown in full. From 100 on the badge reads "99+", and at zero its text
    // is empty.
    void badgeShowsTheUnreadCount_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("1") << 1 << QStringLiteral("1");
        QTest::newRow("99") << 99 << QStringLiteral("99");
        QTest::newRow("100") << 100 << QStringLiteral("99+");
        QTest::newRow("250") << 250 << QStringLiteral("99+");
    }
    void badgeShowsTheUnreadCount()
    {
        QFETCH(int, unread);
        QFETCH(QString, text);
        QCOMPARE(app::unreadBadgeText(unread), text);
        // Only the row with 250 stops here. The row with 100 goes on and is checked against real
        // rows in the database.
        if (unread > 100)
            return; // the rule above; the rows below stay few
        // generate_series yields one row per number, so an unread count of 0 inserts nothing.
        harness->sql(QStringLiteral("insert into public.notifications (user_id, type, title, body, target_type, target_id) "
                                    "select $1::uuid, 'note_comment', 't', 'b', 'note', $3::uuid from generate_series(1, $2::int)"),
                     {ann.id, QString::number(unread), noteId});
        // One notification that has been read is added each time. A badge that counted it would
        // show 1 instead of nothing in the first row and 2 instead of 1 in the second.
        harness->sql(QStringLiteral("insert into public.notifications (user_id, type, title, body, target_type, target_id, is_read) "
                                    "values ($1, 'note_comment', 't', 'b', 'note', $2, true)"), {ann.id, noteId});
        // The rows must exist before the shell does, because the toast is raised from the count
        // found when the shell starts.
        open(1280);
        auto* badge = testing::findChild<app::UnreadBadge>(testing::findChild<QWidget>(shell(), QStringLiteral("rail_Notifications")),
                                                               QStringLiteral("unreadBadge"));
        QVERIFY(badge);
        QVERIFY(waitFor([&] { return badge->text() == text; }));
        // An empty text has to hide the badge, not leave an empty mark on the rail.
        QCOMPARE(badge->isVisible(), !text.isEmpty());
        // One toast per sign-in, and only when something is unread.
        QVERIFY(waitFor([&] { return unreadToasts() == (unread > 0 ? 1 : 0); }));
        // The record outlives the test, so it is emptied for the next row's count.
        toastRecord->shown.clear();
    }

    void avatarFallsBackToTheEmailsInitial()
    {
        open(1280);
        auto* avatar = testing::findChild<app::BottomUserAvatar>(shell(), QStringLiteral("userAvatar"));
        QVERIFY(avatar);
        QVERIFY(waitFor([&] { return avatar->initial() == QStringLiteral("A"); }));
        QCOMPARE(avatar->label(), ann.email);
        // With neither a name nor an email the display name is "User", and an empty name gives the
        // initial "U".
        QCOMPARE(app::avatarDisplayName(QString(), std::nullopt), QStringLiteral("User"));
        QCOMPARE(common::avatarInitial(QString()), QStringLiteral("U"));
    }

    void onceHooksRunOncePerSignIn()
    {
        harness->sql(QStringLiteral("insert into public.notifications (user_id, type, title, body, target_type, target_id) "
                                    "values ($1, 'note_comment', 't', 'b', 'note', $2)"),
                     {ann.id, noteId});
        const QString appointment =
            harness->sql(QStringLiteral("insert into public.appointments (creator_id, title, color, start_time, end_time) "
                                        "values ($1, '회의', '#2196f3', now() + interval '2 hours', now() + interval '3 hours') returning id"),
                         {ann.id}).text(0, 0);
        // The numbers agree with the appointment: it starts in 2 hours, and 3600 seconds earlier
        // is 1 hour from now. The reminder is therefore still ahead and unsent, so it can be
        // restored.
        harness->sql(QStringLiteral("insert into public.scheduled_notifications "
                                    "(user_id, appointment_id, title, body, scheduled_time, pre_notification_time, is_sent) "
                                    "values ($1, $2, '회의', '곧 회의', now() + interval '1 hour', 3600, false)"),
                     {ann.id, appointment});
        // Toasts from earlier tests would spoil the exact counts below.
        toastRecord->shown.clear();
        open(1280);
        // The restored reminder is filed under the appointment's id.
        QVERIFY(waitFor([&] { return toasts->pendingNotification(appointment).has_value(); }));
        QVERIFY(waitFor([&] { return unreadToasts() == 1; }));
        QCOMPARE(toastRecord->shown.last().xml.contains(QStringLiteral("읽지 않은 알림이 1개 있습니다.")), true);

        // Moving between pages and redrawing keeps the shell: nothing runs again.
        toasts->cancelNotification(appointment);
        root->router().go(QStringLiteral("/settings"));
        QVERIFY(waitFor([&] { return root->router().path() == QStringLiteral("/settings"); }));
        // 900 is below the rail's limit, so the shell also has to change from rail to bottom bar
        // without starting again.
        root->resize(900, 800);
        QTest::qWait(300);
        // The reminder was cancelled just before the page change, so a second restore would have
        // put it back. The pause above gives such a restore time to happen.
        QVERIFY(!toasts->pendingNotification(appointment));
        QCOMPARE(unreadToasts(), 1);

        // A new sign-in (a new shell) runs both again.
        await(testing::appClient().auth().signOut());
        // The login page must be reached first, so that the next sign-in builds a new shell and
        // does not meet the old one.
        QVERIFY(waitFor([&] { return root->router().path() == QStringLiteral("/login"); }));
        signIn();
        QVERIFY(waitFor([&] { return shell() != nullptr; }));
        QVERIFY(waitFor([&] { return toasts->pendingNotification(appointment).has_value(); }));
        // The record was not cleared in between, so 2 means one toast for each sign-in.
        QVERIFY(waitFor([&] { return unreadToasts() == 2; }));
        // cleanup() deletes only notifications. Without these two lines the appointment and its
        // pending reminder would stay for the tests that follow.
        harness->sql(QStringLiteral("delete from public.appointments where id = $1"), {appointment});
        toasts->cancelNotification(appointment);
    }

    void aNewMentionRaisesOneToast()
    {
        mention::MentionRepository bobRepo(*bobClient);
        const mention::MentionModel before =
            mention::MentionViewModel::newMention(noteId, annComment, QStringLiteral("before"), bob.id, QString(), {});
        // Stored before the shell opens, so this mention belongs to what Ann already has at
        // sign-in.
        await(finished(bobRepo.createMention(before)));

        open(1280);
        // The first result of the stream is the baseline for what counts as new. If the next
        // mention were written before it arrived, that mention could be taken for an old one.
        QVERIFY(waitFor([&] { return container->read(mention::mentionStreamProvider(ann.id)).hasValue(); }));
        QTest::qWait(200);
        QVERIFY(!toasts->pendingNotification(before.id)); // existed at sign-in

        const mention::MentionModel fresh =
            mention::MentionViewModel::newMention(noteId, annComment, QStringLiteral("new"), bob.id, QString(), {});
        await(finished(bobRepo.createMention(fresh)));
        // The toast is filed under the mention's own id, which is fixed when the model is built,
        // so the test can ask for it by name.
        QVERIFY(waitFor([&] { return toasts->pendingNotification(fresh.id).has_value(); }));
        const auto pending = *toasts->pendingNotification(fresh.id);
        QCOMPARE(pending.title, QStringLiteral("새로운 멘션!"));
        // Bob's name 밥 stands before the first 님. Ann's name is empty, so nothing stands before
        // the second.
        QCOMPARE(pending.body, QStringLiteral("밥님이 님을 멘션했습니다."));
        QVERIFY(!toasts->pendingNotification(before.id));
    }

    void logoutAsksThenSignsOutOffline()
    {
        open(1280);
        auto* avatar = testing::findChild<app::BottomUserAvatar>(shell(), QStringLiteral("userAvatar"));
        QVERIFY(avatar);
        // An empty initial or the ☺ sign means the user's data has not arrived yet, and the menu
        // is opened only after that.
        QVERIFY(waitFor([&] { return !avatar->initial().isEmpty() && avatar->initial() != QStringLiteral("☺"); }));
        click(avatar);
        auto* menu = testing::findChild<QMenu>(shell(), QStringLiteral("accountMenu"));
        QVERIFY(menu);
        auto* logout = testing::findChild<QAction>(menu, QStringLiteral("logoutAction"));
        QVERIFY(logout);
        // The trigger returns while the dialog is still open, so the test can look it up and press
        // its buttons.
        logout->trigger();
        auto* dialog = testing::findChild<QDialog>(shell(), QStringLiteral("logoutDialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("로그아웃 하시겠습니까?"));

        // "cancel" only closes the dialog.
        click(testing::findChild<QPushButton>(dialog, QStringLiteral("logoutCancel")));
        // The test waits until the dialog is really gone from the shell and not just hidden.
        // Otherwise the next lookup by the same name could return the old one.
        QVERIFY(waitFor([&] { return !shell()->findChild<QDialog*>(QStringLiteral("logoutDialog")); }));
        QVERIFY(testing::appClient().auth().currentSession());

        click(avatar);
        // The first menu may still be a child of the shell. The newest child comes last in the
        // list, so last() picks the menu this click opened.
        testing::findChild<QAction>(shell()->findChildren<QMenu*>().last(), QStringLiteral("logoutAction"))->trigger();
        dialog = testing::findChild<QDialog>(shell(), QStringLiteral("logoutDialog"));
        QVERIFY(dialog);
        click(testing::findChild<QPushButton>(dialog, QStringLiteral("logoutYes")));
        QVERIFY(waitFor([&] { return root->router().path() == QStringLiteral("/login"); }));
        QVERIFY(!testing::appClient().auth().currentSession());
        // The row was created with is_online true, so false shows that signing out wrote it. It is
        // read through the harness, as the app no longer has a session.
        QCOMPARE(harness->sql(QStringLiteral("select is_online::text from public.users where id = $1"), {ann.id}).text(0, 0),
                 QStringLiteral("false"));
    }

    void snackBarShowsForFourSecondsByDefault()
    {
        open(1280);
        common::showSnackBar(root->router().currentPage(), QStringLiteral("저장했습니다"));
        QCOMPARE(root->snackBar().message(), QStringLiteral("저장했습니다"));
        // The second message replaces the first at once and does not wait for its four seconds to
        // pass.
        common::showSnackBar(root->router().currentPage(), QStringLiteral("짧게"), std::chrono::milliseconds(50));
        QCOMPARE(root->snackBar().message(), QStringLiteral("짧게"));
        // Only the 50 millisecond message is waited for. The default is compared as a constant
        // below, which spares the test a four second wait.
        QVERIFY(waitFor([&] { return root->snackBar().message().isEmpty(); }, 2000));
        QCOMPARE(common::defaultSnackBarDuration, std::chrono::milliseconds(4000));
    }
};

QTEST_MAIN(MainNavigationTest)
#include "main_navigation_test.moc"
