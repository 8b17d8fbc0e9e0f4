// The notification centre against the devserver: a tap marks an unread notice
// read and hands the notice's location to the host's navigation; a read one
// goes there at once.

#include "backend/auth/auth_client.h"
#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "features/notification/views/notification_center_screen.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

class NotificationCenterTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann;

private slots:
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        QVERIFY(connectApp(*harness));
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    void aTapOpensTheTargetThroughTheHost()
    {
        // The ids come from the database, so each notice can point at a row that exists.
        const QString noteId = harness->sql(QStringLiteral("insert into notes (title, content, creator_id) values ('n', '[]', $1) returning id"),
                                            {ann.id})
                                   .text(0, 0);
        const QString postId = harness->sql(QStringLiteral("insert into boards (title, board_name, content, creator_id) "
                                                           "values ('a', '🆓자유게시판', '[]'::jsonb, $1) returning id"),
                                            {ann.id})
                                   .text(0, 0);
        // The two rows differ in both read state and target type, so one screen covers both kinds
        // of tap.
        harness->sql(QStringLiteral("insert into notifications (user_id, type, title, body, target_type, target_id, is_read) values "
                                    "($1, 'note_comment', '새로운 댓글', '노트에 댓글', 'note', $2, false), "
                                    "($1, 'board_comment', '지난 알림', '읽은 알림', 'board', $3, true)"),
                     {ann.id, noteId, postId});
        AppContainer container;
        await(common::backendClient(container).auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
        // The provider may learn of the sign-in after the call returns, so the screen is not built
        // until the provider names ann.
        QVERIFY(waitFor([&] { return container.read(common::signedInUserIdProvider) == ann.id; }));

        // The window owns the screen and is declared after the container, so the screen is
        // destroyed while the container it was given still exists.
        QWidget window;
        window.resize(600, 600);
        auto* screen = new notification::NotificationCenterScreen(container, &window);
        screen->resize(window.size());
        QStringList opened;
        // Stands in for the host's navigation and records each location in order.
        screen->openLocation = [&](const QString& location) { opened.append(location); };
        window.show();
        QVERIFY(waitFor([&] { return screen->items().size() == 2; }));

        // Notices are told apart by isRead, not by position, so the test does not depend on the
        // list's order. They are kept as copies, independent of the item widgets.
        notification::NotificationModel unread, read;
        for (notification::NotificationItem* item : screen->items())
            (item->notice().isRead ? read : unread) = item->notice();
        // Awaiting the tap lets both effects be checked straight after it: the recorded location
        // and the stored is_read.
        await(screen->tap(unread));
        QCOMPARE(opened, QStringList{QStringLiteral("/notes?noteId=") + noteId});
        QCOMPARE(harness->sql(QStringLiteral("select is_read from notifications where id = $1"), {unread.id}).text(0, 0), QStringLiteral("t"));

        await(screen->tap(read));
        // Comparing the whole list also shows that the first location was not opened again. A
        // note's location carries its id, the board's does not. The extra parentheses keep the
        // comma in the braces from splitting the macro's arguments.
        QCOMPARE(opened, (QStringList{QStringLiteral("/notes?noteId=") + noteId, QStringLiteral("/board")}));
    }
};

// Real widgets are shown here, so this needs the QApplication that QTEST_MAIN creates.
QTEST_MAIN(NotificationCenterTest)
#include "notification_center_test.moc"
