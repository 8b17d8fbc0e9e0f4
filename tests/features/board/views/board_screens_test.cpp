// The board's screens offscreen against the in-process devserver: the tabs
// and the debounced search of the board screen, another user's anonymous card,
// the editor closing the detail screen, the image handle writing its size,
// stored local pictures never read; and the notification centre's filters,
// marking all read (with the shell's badge), swiping away and the options.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "app/navigation/unread_badge.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/services/signed_in_user.h"
#include "common/widgets/toggle_switch.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/board/services/board_lists.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_card.h"
#include "features/board/views/board_detail_screen.h"
#include "features/board/views/board_grid.h"
#include "features/board/views/board_post_dialog.h"
#include "features/board/views/boarding_screen.h"
#include "features/board/views/desktop_image_embed_builder.h"
#include "features/notification/views/notification_center_screen.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include "core/async/detached.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

using namespace vantorel;
using namespace vantorel::board;
using namespace vantorel::testing;

namespace {

// Upper limit for waits whose condition needs an answer from the server; waits on purely local
// changes, such as a dialog appearing, use the default of waitFor.
constexpr int kWaitMs = 15000;

// Delivers a mouse event straight to the widget, in the widget's own coordinates. sendEvent is
// synchronous, so the widget's handler has already run when this returns and its effect can be
// checked on the next line.
void sendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // Qt's convention is that a move has no button of its own and reports held ones in buttons,
    // while a press or release names the button that changed. That is why callers pass
    // Qt::NoButton as buttons for a release: by then nothing is held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Qt Test runs the private slots in declaration order, and they all share one harness and its
// database, so rows written by one test are still there for the next. The board test counts exact
// numbers of posts and therefore has to stay ahead of the tests that insert more. Each test that
// needs a session builds its own container, window and sign-in.
class BoardScreensTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;

    // Writes the row directly by SQL, past the app's own posting code, and returns the id the
    // database generated. The name '고양이' is stored only for an anonymous post; the case has no
    // else branch, so other posts get null there.
    QString insertPost(const TestUser& who, const QString& title, const QString& board, bool anonymous = false,
                       const QString& content = QStringLiteral("[{\"insert\": \"본문\\n\"}]"))
    {
        // The parameters travel as text, hence the casts in the statement: $3 becomes jsonb, and
        // "true" or "false" becomes a boolean.
        return harness
            ->sql(QStringLiteral("insert into boards (title, board_name, content, creator_id, is_anonymous, anonymous_name) "
                                 "values ($1, $2, $3::jsonb, $4, $5::boolean, case when $5::boolean then '고양이' end) returning id"),
                  {title, board, content, who.id, anonymous ? QStringLiteral("true") : QStringLiteral("false")})
            .text(0, 0);
    }
    // The finished request alone is not enough, because the screens read the user from the
    // container. The helper therefore also waits until the container's auth state names this very
    // user.
    void signIn(const TestUser& who, state::ProviderContainer& container)
    {
        await(testing::appClient().auth().signInWithPassword(who.email, Secret(QStringLiteral("password-123"))));
        QVERIFY(waitFor([&] {
            const auto v = container.read(common::authStateProvider);
            // The order guards the dereferences: first the stream must have a value, then that
            // value must hold a user (signed out is a value too, but an empty one), and only then
            // is the id compared.
            return v.hasValue() && *v.valueOrNull() && (*v.valueOrNull())->id == who.id;
        }, kWaitMs));
    }

private slots:
    // Runs once before the tests. If it fails, Qt Test skips all of them.
    void initTestCase()
    {
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            // Turns a harness that can't start into an ordinary test failure carrying its message,
            // instead of an exception escaping into Qt's slot call.
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        // Profile rows for the two accounts, under the ids createUser returned, so that each
        // profile belongs to its login.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'A'), ($3::uuid, $4, 'B')"),
                     {ann.id, ann.email, bob.id, bob.email});
        QVERIFY(connectApp(*harness));
    }
    // Runs after the last test, while the harness is still alive: that is a member and goes only
    // with the test object.
    void cleanupTestCase() { testing::disconnectApp(); }

    void theBoardSortsSearchesAndHidesAnonymousWriters()
    {
        // One post for each of the boards at tabs 2 to 5, so each of those tabs must list one and
        // tab 0 all four. Only the first is anonymous, and its writer is not the user who signs
        // in.
        insertPost(ann, QStringLiteral("익명 자유글"), tabs()[2], true);
        insertPost(ann, QStringLiteral("주식 이야기"), tabs()[3]);
        insertPost(bob, QStringLiteral("부동산 이야기"), tabs()[4]);
        insertPost(bob, QStringLiteral("허언 이야기"), tabs()[5]);
        testing::AppContainer container;
        signIn(bob, container);
        SnackBarRecorder window;
        window.resize(1300, 800);
        auto* screen = new BoardingScreen(container, &window);
        screen->resize(window.size());
        window.show();
        QVERIFY(waitFor([&] { return screen->postsOf(0).size() == 4; }, kWaitMs));
        for (int tab = 2; tab < 6; ++tab)
            QCOMPARE(screen->postsOf(tab).size(), 1);
        // The stock post was inserted second of four, so it is neither the oldest nor the newest:
        // coming first shows that tab 0 sorts by board and not by time.
        QCOMPARE(screen->postsOf(0).first().title, QStringLiteral("주식 이야기")); // stock, real estate, fourth, free
        QCOMPARE(screen->tabBar()->count(), 6);

        // Bob's card of Ann's anonymous post: the name and the person icon, no writer id.
        screen->tabBar()->setCurrentIndex(2);
        QVERIFY(waitFor([&] { return screen->grid()->cards().size() == 1; }, kWaitMs));
        BoardCard* card = screen->grid()->cards().first();
        QCOMPARE(card->post().creatorId, QString());
        QVERIFY(waitFor([&] { return card->authorText() == QStringLiteral("고양이"); }, kWaitMs));
        QVERIFY(card->showsPersonIcon());

        // Three keys within 300 ms: one search, after the last.
        const int runs = screen->searchRuns();
        screen->searchField()->setText(QStringLiteral("부"));
        screen->searchField()->setText(QStringLiteral("부동"));
        screen->searchField()->setText(QStringLiteral("부동산"));
        // No event loop has run since the three setText calls, so a timer can't have fired yet and
        // the count must be unchanged.
        QCOMPARE(screen->searchRuns(), runs);
        QVERIFY(waitFor([&] { return screen->searchRuns() == runs + 1; }));
        // Longer than the 300 ms delay, so a search still pending from one of the first two texts
        // would show up in the count.
        QTest::qWait(350);
        QCOMPARE(screen->searchRuns(), runs + 1);
        // A search with a hit narrows all the lists, even to nothing: only "부동산 이야기" matches, so
        // tab 0 keeps one post and the free board none.
        QCOMPARE(screen->postsOf(0).size(), 1);
        QCOMPARE(screen->postsOf(2).size(), 0);
        screen->searchField()->setText(QStringLiteral("아무것도없음"));
        QVERIFY(waitFor([&] { return screen->searchRuns() == runs + 2; }));
        QCOMPARE(screen->postsOf(0).size(), 4); // no match: every list

        // "익명" is a switch: turned on it asks for the name; cancelled, it shows off.
        auto* anonymous = testing::findChild<common::ToggleSwitch>(screen, QStringLiteral("anonymousSwitch"));
        QVERIFY(anonymous);
        testing::click(anonymous);
        QDialog* ask = nullptr;
        QVERIFY(waitFor([&] {
            ask = window.findChild<QDialog*>(QStringLiteral("anonymousNameDialog"));
            return ask && ask->isVisible();
        }));
        // The switch must not run ahead of the answer: it still reads off while the dialog is
        // asking for the name.
        QVERIFY(!anonymous->isChecked());
        QTest::keyClick(ask, Qt::Key_Escape);
        // Waits until the dialog is no longer among the window's children; one that was merely
        // hidden would still be found.
        QVERIFY(waitFor([&] { return !window.findChild<QDialog*>(QStringLiteral("anonymousNameDialog")); }));
        QVERIFY(!anonymous->isChecked());
    }

    // Pure arithmetic on GridGeometry, with no window or server involved.
    void theGridFitsItsTiles()
    {
        const GridGeometry wide = GridGeometry::of(1300, 1300);
        QVERIFY(wide.tileWidth <= 400);
        // The division is cut down to whole pixels: a tile 400 wide would be 242 high, from 400 /
        // 1.65 = 242.4.
        QCOMPARE(wide.tileHeight, int(wide.tileWidth / 1.65));
        const GridGeometry narrow = GridGeometry::of(1000, 1000);
        QVERIFY(narrow.tileWidth <= 350);
        // Tiles count from zero, so index columns is the first tile of the second row. Its top is
        // the 10 above the first row, one tile height and the gap of 10.
        QCOMPARE(narrow.tile(narrow.columns).top(), 10 + narrow.tileHeight + 10); // the second row
    }

    void editingClosesTheDetailAndTheHandleStoresTheSize()
    {
        // The text "사진\n" fills offsets 0 to 2 and each picture takes one, so the pictures sit at
        // 3 and 4. The UNC path is escaped twice, for C++ and for JSON: eight backslashes here are
        // two in the stored path.
        const QString content = QStringLiteral(
            "[{\"insert\": \"사진\\n\"}, {\"insert\": {\"image\": \"file:///etc/hostname.png\"}}, "
            "{\"insert\": {\"image\": \"\\\\\\\\server\\\\share\\\\a.png\"}}, {\"insert\": \"\\n\"}]");
        // Ann writes the post and then signs in herself, since the test goes on to edit it as its
        // owner.
        const QString id = insertPost(ann, QStringLiteral("편집할 글"), tabs()[2], false, content);
        testing::AppContainer container;
        signIn(ann, container);
        SnackBarRecorder window;
        window.resize(1300, 1000);
        window.show();
        const std::optional<BoardModel> post = await(container.notifier(boardProvider).getBoardById(id));
        QVERIFY(post);
        auto* detail = new BoardDetailScreen(container, *post, false, std::nullopt, &window);
        // Neither QDialog::Rejected (0) nor QDialog::Accepted (1), so it can't be mistaken for a
        // result before the dialog finishes.
        int detailResult = -1;
        connect(detail, &QDialog::finished, this, [&](int r) { detailResult = r; });
        detail->open();
        QVERIFY(testing::findChild<QWidget>(detail, QStringLiteral("postEditButton")));
        // Started without being awaited, because the test itself has to go on and drive the editor
        // that this opens.
        async::runDetached([detail] { return detail->editBoard(); }, "editing");
        BoardEditDialog* editor = nullptr;
        QVERIFY(waitFor([&] { return (editor = window.findChild<BoardEditDialog*>()) && editor->isVisible(); }));
        QCOMPARE(editor->titleField()->text(), QStringLiteral("편집할 글"));
        // Picker and tab indexes differ: the post's board is tabs()[2] but the first entry of the
        // picker.
        QCOMPARE(editor->boardPicker()->currentIndex(), 0);

        // Stored local and UNC pictures are placeholders, never read.
        QVERIFY(!editor->images()->mayLoad(QStringLiteral("file:///etc/hostname.png")));
        QVERIFY(!editor->images()->mayLoad(QStringLiteral("\\\\server\\share\\a.png")));

        // Dragging the first picture's handle far out stops at 800 by 600 and writes that embed only.
        QWidget* viewport = editor->editor()->viewport();
        editor->editor()->document()->documentLayout()->documentSize(); // the whole layout, as the screen shows it
        viewport->grab(); // draws the embeds, which places their boxes
        // Offset 3 is the first picture, right after the three characters of "사진\n".
        std::optional<QRectF> box = editor->images()->boxAt(3);
        QVERIFY(box);
        // Boxes are in document coordinates; the viewport shows them scrolled.
        const QPointF scroll(editor->editor()->horizontalScrollBar()->value(), editor->editor()->verticalScrollBar()->value());
        sendMouse(viewport, QEvent::MouseMove, box->center() - scroll, Qt::NoButton);
        QCOMPARE(editor->images()->hovered(), std::optional<qsizetype>(3));
        viewport->grab();
        // Read again after the second drawing, since drawing is what places the boxes.
        box = editor->images()->boxAt(3);
        // A point 5 pixels inside the picture's bottom right corner, moved from document to
        // viewport coordinates.
        const QPointF handle = box->bottomRight() - QPointF(5, 5) - scroll;
        sendMouse(viewport, QEvent::MouseButtonPress, handle, Qt::LeftButton);
        QVERIFY(editor->images()->isResizing());
        sendMouse(viewport, QEvent::MouseMove, handle + QPointF(2000, 2000), Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, handle + QPointF(2000, 2000), Qt::NoButton);
        // Op 0 is the text, op 1 the resized picture and op 2 the other one. The drag may only add
        // attributes to op 1; its stored image string has to come through unchanged.
        const QJsonArray ops = editor->controller()->toDelta().toJson();
        const QJsonObject first = ops[1].toObject();
        QCOMPARE(first.value("insert").toObject().value("image").toString(), QStringLiteral("file:///etc/hostname.png"));
        QCOMPARE(first.value("attributes").toObject().value("width").toDouble(), 800.0);
        QCOMPARE(first.value("attributes").toObject().value("height").toDouble(), 600.0);
        QVERIFY(!ops[2].toObject().contains("attributes"));

        QPushButton* save = testing::findChild<QPushButton>(editor, QStringLiteral("postSave"));
        QVERIFY(save);
        save->click();
        // Saving closes the editor, and the detail screen then has to close itself as accepted,
        // which is what the finished handler above records.
        QVERIFY(waitFor([&] { return detailResult == QDialog::Accepted; }, kWaitMs));
        QCOMPARE(window.shown.last().message, QStringLiteral("게시물이 성공적으로 수정되었습니다."));
        const QString stored = harness->sql(QStringLiteral("select content::text from boards where id = $1"), {id}).text(0, 0);
        // PostgreSQL prints jsonb with a space after the colon, so the text searched for needs one
        // as well.
        QVERIFY2(stored.contains(QStringLiteral("\"width\": 800")), qPrintable(stored));
    }

    void theNotificationCentreFiltersMarksAndDeletes()
    {
        const QString post = insertPost(ann, QStringLiteral("알림 글"), tabs()[2]);
        // Two unread notices and one read, all about the same post: the badge must say 2, and the
        // filters must give 1 for read and 2 for unread.
        harness->sql(QStringLiteral("insert into notifications (user_id, type, title, body, target_type, target_id, is_read) values "
                                    "($1, 'board_comment', '새로운 댓글', 'B님이 게시글에 댓글을 남겼습니다: 하나', 'board', $2, false), "
                                    "($1, 'board_comment', '새로운 댓글', 'B님이 게시글에 댓글을 남겼습니다: 둘', 'board', $2, false), "
                                    "($1, 'board_comment', '답글 알림', 'B님이 게시글에 댓글을 남겼습니다: 셋', 'board', $2, true)"),
                     {ann.id, post});
        testing::AppContainer container;
        signIn(ann, container);
        SnackBarRecorder window;
        window.resize(800, 600);
        auto* screen = new notification::NotificationCenterScreen(container, &window);
        screen->resize(window.size());
        auto* badge = new app::UnreadBadge(container, &window);
        // Set by hand, because this test builds no shell to tell the badge who is signed in.
        badge->setUserId(ann.id);
        window.show();
        QVERIFY(waitFor([&] { return screen->items().size() == 3; }, kWaitMs));
        QVERIFY(waitFor([&] { return badge->isVisible() && badge->text() == QStringLiteral("2"); }, kWaitMs));
        screen->setFilter(QStringLiteral("read"));
        QCOMPARE(screen->items().size(), 1);
        screen->setFilter(QStringLiteral("unread"));
        QCOMPARE(screen->items().size(), 2);
        // Back to the full list, which the search for the read notice and the later counts of
        // three depend on.
        screen->setFilter(QStringLiteral("all"));

        // A read notice offers only "삭제".
        notification::NotificationModel read;
        for (auto* item : screen->items())
            if (item->notice().isRead)
                read = item->notice();
        screen->showOptions(read);
        QStringList labels;
        for (QAction* a : screen->optionsMenu()->actions())
            labels << a->text();
        QCOMPARE(labels, QStringList{QStringLiteral("삭제")});
        screen->optionsMenu()->close();

        await(screen->markAllRead());
        QCOMPARE(window.shown.last().message, QStringLiteral("모든 알림을 읽음 처리했습니다"));
        // The count is part of the condition because an empty list would have no dots either.
        QVERIFY(waitFor([&] { return screen->items().size() == 3 && screen->findChildren<QLabel*>(QStringLiteral("notificationDot")).isEmpty(); }, kWaitMs));
        for (QLabel* title : screen->findChildren<QLabel*>(QStringLiteral("notificationTitle")))
            QVERIFY(title->styleSheet().contains(QStringLiteral("normal")));
        // With nothing unread the badge disappears rather than showing a zero.
        QVERIFY(waitFor([&] { return !badge->isVisible(); }, kWaitMs));

        // A drag to the left swipes the first one away.
        notification::NotificationItem* item = screen->items().first();
        // The drag starts 10 pixels from the right edge and covers 60 % of the item's width, so on
        // an item 600 wide it would go 360 to the left.
        const QPointF start(item->width() - 10, item->height() / 2.0);
        sendMouse(item, QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendMouse(item, QEvent::MouseMove, start - QPointF(item->width() * 0.6, 0), Qt::LeftButton);
        sendMouse(item, QEvent::MouseButtonRelease, start - QPointF(item->width() * 0.6, 0), Qt::NoButton);
        QVERIFY(waitFor([&] { return !window.shown.isEmpty() && window.shown.last().message == QStringLiteral("알림이 삭제되었습니다"); }, kWaitMs));
        QVERIFY(waitFor([&] { return screen->items().size() == 2; }, kWaitMs));
        // Asks the table itself, so the deletion must have reached the database and not just the
        // list on screen.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from notifications where user_id = $1"), {ann.id}).text(0, 0),
                 QStringLiteral("2"));
    }

    // Qt Test calls the test of the same name once for each row. The rows sit on both sides of the
    // limits, where rounding up instead of down would show.
    void noticesTellTheirAgeAndTarget_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QString>("text");
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("방금 전");
        QTest::newRow("60 s") << qint64(60) << QStringLiteral("1분 전");
        QTest::newRow("59 min") << qint64(59 * 60) << QStringLiteral("59분 전");
        // 86340 seconds, one minute short of a day: whole hours are counted, so it is 23 and not
        // 24.
        QTest::newRow("23 h 59") << qint64(24 * 3600 - 60) << QStringLiteral("23시간 전");
        QTest::newRow("24 h") << qint64(24 * 3600) << QStringLiteral("1일 전");
        // 601200 seconds, one hour short of seven days, is still told as 6 whole days.
        QTest::newRow("6 d 23 h") << qint64(7 * 86400 - 3600) << QStringLiteral("6일 전");
        // A negative age is a notice stamped 50 seconds ahead of now; it reads as just arrived,
        // not as a negative time.
        QTest::newRow("future") << qint64(-50) << QStringLiteral("방금 전");
    }
    void noticesTellTheirAgeAndTarget()
    {
        QFETCH(qint64, age);
        QFETCH(QString, text);
        // Taken once and used for both arguments, so the age is exact even when a second ticks
        // over in between.
        const QDateTime now = QDateTime::currentDateTime();
        QCOMPARE(notification::NotificationCenterScreen::formatTimeAgo(now.addSecs(-age), now), text);
        // From exactly seven days on, the text changes from an age to the date and time of the
        // notice, as month/day hour:minute.
        const QDateTime week = QDateTime(QDate(2026, 3, 5), QTime(14, 7));
        QCOMPARE(notification::NotificationCenterScreen::formatTimeAgo(week, week.addDays(7)), QStringLiteral("03/05 14:07"));
        notification::NotificationModel n;
        // A note's route carries its id in the query, while a board's leads to the board screen
        // without one. With no target id the route is empty, even though the type is still
        // "board".
        n.targetType = QStringLiteral("note");
        n.targetId = QStringLiteral("n1");
        QCOMPARE(notification::NotificationCenterScreen::targetRoute(n), QStringLiteral("/notes?noteId=n1"));
        n.targetType = QStringLiteral("board");
        QCOMPARE(notification::NotificationCenterScreen::targetRoute(n), QStringLiteral("/board"));
        n.targetId.reset();
        QCOMPARE(notification::NotificationCenterScreen::targetRoute(n), QString());
    }
};

// Supplies main() with the application object the widgets need. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(BoardScreensTest)
#include "board_screens_test.moc"
