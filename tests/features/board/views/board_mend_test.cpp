// The board and the notification centre as a user meets them, offscreen
// against the in-process devserver: the delete button over one's own card,
// the composer's picker list at its box, Ctrl+B/I/U in the body and the
// body's text at the box's edge; and the notices, the badge and the other
// per-account streams that follow a change of account in the same window.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "app/navigation/unread_badge.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/services/signed_in_user.h"
#include "core/state/provider_container.h"
#include "features/board/services/board_lists.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_card.h"
#include "features/board/views/board_grid.h"
#include "features/board/views/board_post_dialog.h"
#include "features/board/views/boarding_screen.h"
#include "features/mention/repositories/mention_repository.h"
#include "features/notification/views/notification_center_screen.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::board;
using namespace vantorel::testing;

namespace {
constexpr int kWaitMs = 15000;
const QString password = QStringLiteral("password-123");

QStringList noticeBodies(notification::NotificationCenterScreen* screen)
{
    QStringList bodies;
    for (notification::NotificationItem* item : screen->items())
        bodies << item->notice().body;
    bodies.sort();
    return bodies;
}

} // namespace

class BoardMendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;

    QString insertPost(const TestUser& who, const QString& title)
    {
        return harness
            ->sql(QStringLiteral("insert into boards (title, board_name, content, creator_id) values "
                                 "($1, $2, '[{\"insert\": \"본문\\n\"}]'::jsonb, $3) returning id"),
                  {title, tabs()[2], who.id})
            .text(0, 0);
    }
    // An unread notice about a post of the recipient's.
    void notice(const TestUser& to, const QString& body)
    {
        const QString post = insertPost(to, QStringLiteral("알림 글"));
        harness->sql(QStringLiteral("insert into notifications (user_id, type, title, body, target_type, target_id, is_read) "
                                    "values ($1, 'board_comment', '새로운 댓글', $2, 'board', $3, false)"),
                     {to.id, body, post});
    }
    void signIn(const TestUser& who, state::ProviderContainer& container)
    {
        await(testing::appClient().auth().signInWithPassword(who.email, Secret(password)));
        QVERIFY(waitFor([&] { return container.read(common::signedInUserIdProvider) == who.id; }, kWaitMs));
    }
    void signOut(state::ProviderContainer& container)
    {
        await(testing::appClient().auth().signOut());
        QVERIFY(waitFor([&] { return container.read(common::signedInUserIdProvider).isEmpty(); }, kWaitMs));
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'A'), ($3::uuid, $4, 'B')"),
                     {ann.id, ann.email, bob.id, bob.email});
        QVERIFY(connectApp(*harness));
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    // The pointer over one's own card shows ×, which deletes the post; over another's it shows nothing.
    void ownCardsOfferDeleteOnHover()
    {
        const QString mine = insertPost(ann, QStringLiteral("내 글"));
        insertPost(bob, QStringLiteral("남의 글"));
        testing::AppContainer container;
        signIn(ann, container);
        SnackBarRecorder window;
        window.resize(1300, 800);
        auto* screen = new BoardingScreen(container, &window);
        screen->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        screen->tabBar()->setCurrentIndex(2);
        QVERIFY(waitFor([&] { return screen->grid()->cards().size() == 2; }, kWaitMs));
        BoardCard* own = nullptr;
        BoardCard* other = nullptr;
        for (BoardCard* card : screen->grid()->cards())
            (card->post().id == mine ? own : other) = card;
        QVERIFY(own && other);
        QVERIFY(waitFor([&] { return !own->authorText().isEmpty() && !other->authorText().isEmpty(); }, kWaitMs));

        auto* close = testing::findChild<QToolButton>(own, QStringLiteral("boardCardDelete"));
        QVERIFY(close);
        QVERIFY(!close->isVisible());
        QTest::mouseMove(other, other->rect().center());
        QVERIFY(!testing::findChild<QToolButton>(other, QStringLiteral("boardCardDelete"))->isVisible());
        QTest::mouseMove(own, own->rect().center());
        QVERIFY(waitFor([&] { return close->isVisible(); }));
        // 12 from the top and 10 from the right, whole inside the card.
        QVERIFY2(own->rect().contains(close->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                 .arg(close->x()).arg(close->y()).arg(close->width()).arg(close->height()).arg(own->width()).arg(own->height())));
        QCOMPARE(close->y(), 12);
        QCOMPARE(own->width() - close->geometry().right() - 1, 10);
        QTest::mouseMove(close, close->rect().center());
        QVERIFY(close->isVisible()); // still over the card
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(waitFor([&] {
            return harness->sql(QStringLiteral("select count(*) from boards where id = $1"), {mine}).text(0, 0) == u"0";
        }, kWaitMs));
        QTest::mouseMove(&window, QPoint(5, 5));
    }

    void composerKeysPickerAndMargins()
    {
        testing::AppContainer container;
        signIn(ann, container);
        SnackBarRecorder window;
        window.resize(800, 600); // the whole screen: a list is never pushed back onto it
        window.show();
        auto* dialog = new BoardAddDialog(container, false, std::nullopt, &window);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        rich_text::RichTextEditor* editor = dialog->editor();
        rich_text::RichTextController* body = dialog->controller();

        // The text starts near the box's left edge, not a page margin in.
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("hello"));
        QCOMPARE(body->plainText(), QStringLiteral("hello\n"));
        body->updateSelection(rich_text::TextSelection::caret(0));
        QVERIFY2(editor->caretRect().left() < 24, qPrintable(QString::number(editor->caretRect().left())));

        // Ctrl+B, I and U format the selection like the toolbar's buttons; again, they take it off.
        body->updateSelection(rich_text::TextSelection{0, 5});
        for (const auto& [key, attribute] : {std::pair{Qt::Key_B, "bold"}, std::pair{Qt::Key_I, "italic"},
                                             std::pair{Qt::Key_U, "underline"}}) {
            QTest::keyClick(editor, key, Qt::ControlModifier);
            QVERIFY2(body->selectionStyle().value(QString::fromLatin1(attribute)).toBool(), attribute);
            QCOMPARE(body->plainText(), QStringLiteral("hello\n")); // nothing deleted or typed
        }
        QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
        QVERIFY(!body->selectionStyle().value(QStringLiteral("bold")).toBool());

        // The board list drops from the picker's own box.
        QComboBox* picker = dialog->boardPicker();
        picker->showPopup();
        QWidget* list = picker->view()->window();
        QVERIFY(waitFor([&] { return list->isVisible(); }));
        const QRect box(picker->mapToGlobal(QPoint(0, 0)), picker->size());
        const QRect popup = list->geometry();
        QVERIFY2(std::abs(popup.left() - box.left()) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(popup.left()).arg(box.left())));
        QVERIFY(popup.top() >= box.bottom() - 1 || popup.bottom() <= box.top() + 1);
        picker->hidePopup();
        dialog->reject();
    }

    // A signs out, B signs in in the same window: nothing of A's shows, B's do;
    // A back again sees the notice that came while away, in the list and the badge.
    void noticesFollowTheAccount()
    {
        notice(ann, QStringLiteral("A의 첫 알림"));
        notice(bob, QStringLiteral("B의 알림"));
        testing::AppContainer container;
        signIn(ann, container);
        SnackBarRecorder window;
        window.resize(800, 600);
        auto* centre = new notification::NotificationCenterScreen(container, &window);
        centre->resize(window.size());
        auto* badge = new app::UnreadBadge(container, &window);
        window.show();
        const auto badgeFor = [&](const TestUser& who) {
            badge->setUserId(who.id); // as the shell does at every sign-in
        };
        badgeFor(ann);
        QVERIFY(waitFor([&] { return noticeBodies(centre) == QStringList{QStringLiteral("A의 첫 알림")}; }, kWaitMs));
        QVERIFY(waitFor([&] { return badge->isVisible() && badge->text() == u"1"; }, kWaitMs));

        signOut(container);
        badge->setUserId(QString());
        signIn(bob, container);
        badgeFor(bob);
        QVERIFY(waitFor([&] { return noticeBodies(centre) == QStringList{QStringLiteral("B의 알림")}; }, kWaitMs));
        QVERIFY(waitFor([&] { return badge->isVisible() && badge->text() == u"1"; }, kWaitMs));

        signOut(container);
        badge->setUserId(QString());
        notice(ann, QStringLiteral("A의 새 알림"));
        signIn(ann, container);
        badgeFor(ann);
        QVERIFY(waitFor([&] {
            return noticeBodies(centre) == (QStringList{QStringLiteral("A의 새 알림"), QStringLiteral("A의 첫 알림")});
        }, kWaitMs));
        QVERIFY(waitFor([&] { return badge->isVisible() && badge->text() == u"2"; }, kWaitMs));
        QVERIFY(centre->findChildren<QLabel*>(QStringLiteral("notificationsEmpty")).isEmpty());
    }

    // Lists and streams a screen keeps watching across a change of account:
    // the user's own posts are the new user's; A's likes and mentions that
    // came while B was signed in are there when A is back.
    void perAccountStreamsStartAfresh()
    {
        testing::AppContainer container;
        signIn(ann, container);
        insertPost(ann, QStringLiteral("A의 글"));
        const QString bobPost = insertPost(bob, QStringLiteral("B의 글"));
        QObject screen; // stays open throughout
        container.watch(boardCurrentUserDataStreamProvider, &screen, [](const auto&) {});
        container.watch(boardLikeStreamProvider(ann.id), &screen, [](const auto&) {});
        container.watch(mention::mentionStreamProvider(ann.id), &screen, [](const auto&) {});
        const auto myTitles = [&] {
            QStringList titles;
            const state::AsyncValue<Posts> posts = container.read(boardCurrentUserDataStreamProvider);
            if (posts.hasValue())
                for (const BoardModel& p : posts.value())
                    titles << p.title;
            return titles;
        };
        const auto showsOnly = [&](const QString& mine, const QString& theirs) {
            const QStringList titles = myTitles();
            return titles.contains(mine) && !titles.contains(theirs);
        };
        QVERIFY(waitFor([&] { return showsOnly(QStringLiteral("A의 글"), QStringLiteral("B의 글")); }, kWaitMs));
        QVERIFY(waitFor([&] { return container.read(mention::mentionStreamProvider(ann.id)).hasValue(); }, kWaitMs));
        QCOMPARE(container.read(mention::mentionStreamProvider(ann.id)).value().size(), 0);

        signOut(container);
        signIn(bob, container);
        QVERIFY(waitFor([&] { return showsOnly(QStringLiteral("B의 글"), QStringLiteral("A의 글")); }, kWaitMs));
        // While Bob is signed in: Ann likes Bob's post, and Bob mentions Ann in a reply to her comment.
        harness->sql(QStringLiteral("insert into like_boards (user_id, board_id) values ($1, $2)"), {ann.id, bobPost});
        const QString comment = harness
                                    ->sql(QStringLiteral("insert into comments (board_id, creator_id, content) values ($1, $2, "
                                                         "'댓글') returning id"),
                                          {bobPost, ann.id})
                                    .text(0, 0);
        harness->sql(QStringLiteral("insert into mentions (id, comment_id, from_user_id, to_user_id, board_id, created_at, "
                                    "content) values (gen_random_uuid(), $1, $2, $2, $3, now(), '@A')"),
                     {comment, bob.id, bobPost});

        signOut(container);
        signIn(ann, container);
        QVERIFY(waitFor([&] { return showsOnly(QStringLiteral("A의 글"), QStringLiteral("B의 글")); }, kWaitMs));
        QVERIFY(waitFor([&] {
            const state::AsyncValue<LikedMap> liked = container.read(boardLikeStreamProvider(ann.id));
            return liked.hasValue() && liked.value().value(bobPost, false);
        }, kWaitMs));
        QVERIFY(waitFor([&] {
            const auto mentions = container.read(mention::mentionStreamProvider(ann.id));
            return mentions.hasValue() && mentions.value().size() == 1;
        }, kWaitMs));
    }
};

QTEST_MAIN(BoardMendTest)
#include "board_mend_test.moc"
