// "내가 쓴 글 목록" against the devserver: Ann's post, comments and merge
// requests with their counts, ages and badges; the cards open the post and
// the merge request; a comment whose post is gone opens nothing; the tab bar
// pins at the top once the header has scrolled away. Bob's writing is not listed.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "core/state/provider_container.h"
#include "features/board/views/board_detail_screen.h"
#include "features/notes/views/merge/simple_merge_screen.h"
#include "features/settings/views/my_posts_format.h"
#include "features/settings/views/my_posts_screen.h"
#include "platform/preferences/preferences.h"
#include "router/app_router.h"
#include "router/router_preferences.h"
#include "router/routes.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/routed_window.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel;
using namespace vantorel::testing;
using settings::MyPostsScreen;

namespace {
const QString kPassword = QStringLiteral("password-123");
// Board name given to each post that insertPost() writes.
const QString freeBoard = QStringLiteral("🆓자유게시판");
} // namespace

// initTestCase() writes the rows once and signs Ann in; init() then builds a fresh container and
// window for each test function, so pages share no widgets but do share the database. The order of
// the functions matters: listsCountsAndBadges() expects exactly 2 posts, 2 comments and 3 merge
// requests, and the functions after it delete a post and add more. The screen tests push the page
// through pushScreen() and reach cards by object names made of a prefix and the row id, such as
// "postCard:" and postId.
class MyPostsScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    QTemporaryDir dir;
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<SnackBarRecorder> window;
    router::AppRouter* router = nullptr;
    // Ids as the database returned them, kept to build the card names and to compare with the
    // opened post.
    QString postId, doomedPostId, goneCommentId, commentId, openRequest, mergedRequest, rejectedRequest;

    // The age in seconds is taken off the database's own now(), so a row written with 3600 is an
    // hour old by that clock. Parameters travel as text, hence the casts to jsonb and int in the
    // statement. Both timestamps get the same age.
    QString insertPost(const TestUser& who, const QString& title, const QString& content, qint64 ago)
    {
        return harness->sql(QStringLiteral("insert into boards (title, board_name, content, creator_id, created_at, updated_at) "
                                           "values ($1, $2, $3::jsonb, $4, now() - make_interval(secs => $5::int), "
                                           "now() - make_interval(secs => $5::int)) returning id"),
                            {title, freeBoard, content, who.id, QString::number(ago)})
            .text(0, 0);
    }
    QString insertComment(const TestUser& who, const QString& post, const QString& text, qint64 ago)
    {
        return harness->sql(QStringLiteral("insert into comments (board_id, creator_id, content, created_at) values "
                                           "($1, $2, $3, now() - make_interval(secs => $4::int)) returning id"),
                            {post, who.id, text, QString::number(ago)})
            .text(0, 0);
    }
    // A merge request refers to a fork of the note, so the fork is inserted first. Its id then
    // serves both as the forked note and as the previous version, which is why $2 appears twice.
    QString insertRequest(const TestUser& by, const QString& note, const QString& title, const QString& status, qint64 ago)
    {
        const QString fork = harness->sql(QStringLiteral("insert into note_forks (title, content, creator_id, original_note_id) "
                                                         "values ('포크', '[{\"insert\": \"줄\\n\"}]', $1, $2) returning id"),
                                          {by.id, note}).text(0, 0);
        return harness->sql(QStringLiteral("insert into merge_requests (original_note_id, forked_note_id, previous_version_note_id, "
                                           "title, description, creator_id, status, created_at) values ($1, $2, $2, $3, '바꾼 내용', $4, $5, "
                                           "now() - make_interval(secs => $6::int)) returning id"),
                            {note, fork, title, by.id, status, QString::number(ago)})
            .text(0, 0);
    }
    // Pushes a new page and waits for its first post cards. The router's push is started but not
    // waited for here, so the page can be used while it is open. The result of the wait is
    // dropped, so the page is returned even if no card has come; the checks in the callers find
    // that out.
    MyPostsScreen* pushScreen()
    {
        auto* page = new MyPostsScreen(*container);
        // The lambda is a coroutine and captures nothing on purpose. Its parameters live in the
        // coroutine frame, whereas captures would be gone with the temporary lambda at the end of
        // this statement while the push may still be suspended.
        [](router::AppRouter* r, QWidget* p) -> QCoro::Task<> { co_await r->push(p); }(router, page);
        waitFor([&] { return page->postsGrid() && !page->postsGrid()->cards().isEmpty(); });
        return page;
    }
    // Waits for a card by its object name, because the grids fill at different times. Gives null
    // when the card does not appear in time.
    template <typename T = QWidget>
    T* cardOf(QWidget* grid, const QString& name)
    {
        T* found = nullptr;
        waitFor([&] { return (found = grid->findChild<T*>(name)); });
        return found;
    }

private slots:
    void initTestCase()
    {
        common::applyAppTheme(*qApp);
        harness = std::make_unique<BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), kPassword);
        bob = harness->createUser(QStringLiteral("bob@example.com"), kPassword);
        for (const auto& [user, name] : {std::pair{ann, QStringLiteral("앤")}, {bob, QStringLiteral("밥")}})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name, avatar_url) values ($1::uuid, $2, $3, 'undefined')"),
                         {user.id, user.email, name});
        // The first two inserts hold a picture and blanks, so the text of this post begins with
        // the third insert. At 3600 seconds old it is listed as "1시간 전" and comes before the
        // picture post of 7200 seconds.
        postId = insertPost(ann, QStringLiteral("앤의 글"),
                            QStringLiteral("[{\"insert\": {\"image\": \"https://example.com/a.png\"}}, {\"insert\": \"  \\n\"}, "
                                           "{\"insert\": \"\\n  둘째 줄부터\\n\"}]"), 3600);
        // A post without any text still has to be counted and get a card.
        insertPost(ann, QStringLiteral("그림만"), QStringLiteral("[{\"insert\": {\"image\": \"https://example.com/b.png\"}}]"), 7200);
        const QString bobsPost = insertPost(bob, QStringLiteral("밥의 글"), QStringLiteral("[{\"insert\": \"밥\\n\"}]"), 60);
        // 90 seconds give "1분 전", and the test has about 30 seconds to read the card before the
        // text would turn to two minutes.
        commentId = insertComment(ann, bobsPost, QStringLiteral("좋은 글이네요"), 90);
        // Belongs to Bob, so deleting it later does not change Ann's list of posts, while her
        // comment on it gives the page an entry whose post can vanish.
        doomedPostId = insertPost(bob, QStringLiteral("지울 글"), QStringLiteral("[{\"insert\": \"곧 사라짐\\n\"}]"), 600);
        goneCommentId = insertComment(ann, doomedPostId, QStringLiteral("사라진 글의 댓글"), 300);
        // A comment by Bob on Ann's own post: the page must go by the writer of the comment, so
        // Ann's count stays at 2.
        insertComment(bob, postId, QStringLiteral("밥의 댓글"), 30);
        // The note is Bob's and the merge requests are Ann's, so they are listed for having been
        // made by her, not for touching her note.
        const QString note = harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, is_shared, can_fork) "
                                                         "values ('공유 노트', '[{\"insert\": \"줄\\n\"}]', $1, 'public', true, true) returning id"),
                                          {bob.id}).text(0, 0);
        openRequest = insertRequest(ann, note, QStringLiteral("열린 요청"), QStringLiteral("open"), 120);
        mergedRequest = insertRequest(ann, note, QStringLiteral("합친 요청"), QStringLiteral("merged"), 86400 * 8);
        // Two days old, which reads "2일 전" and stays so for almost a day, however slow the run is.
        rejectedRequest = insertRequest(ann, note, QStringLiteral("거절된 요청"), QStringLiteral("rejected"), 86400 * 2);
        QVERIFY(connectApp(*harness));
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(kPassword)));
    }
    // Runs before each function and also before each row of relativeTimes(). The session from
    // initTestCase() carries over, so no new sign-in is needed. Waiting for the path makes sure
    // that a page pushed next lands on top of the settings page.
    void init()
    {
        container = std::make_unique<testing::AppContainer>();
        window = std::make_unique<SnackBarRecorder>();
        window->resize(1000, 700);
        router = testing::showRoutes(*window, *container, dir.filePath(QStringLiteral("prefs.ini")), QStringLiteral("/settings"));
        QVERIFY(waitFor([&] { return router->path() == QStringLiteral("/settings"); }));
    }
    void cleanup()
    {
        // Widgets go first, since they were built on the container.
        window.reset();
        container.reset();
    }
    void cleanupTestCase()
    {
        await(testing::appClient().auth().signOut());
        testing::disconnectApp();
    }

    void relativeTimes_data()
    {
        QTest::addColumn<qint64>("ago");
        QTest::addColumn<QString>("text");
        // A fixed time keeps the rows independent of the clock; relativeTimes() must use the same
        // one, as the last row works out its expected date from it.
        const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
        // A negative age lies ahead of now, here by 30 seconds, and must not show up as a negative
        // number of minutes.
        QTest::newRow("future") << qint64(-30) << "방금 전";
        QTest::newRow("59 s") << qint64(59) << "방금 전";
        QTest::newRow("90 s") << qint64(90) << "1분 전";
        // Units are cut off, not rounded: 3599 seconds are 59.98 minutes and read 59. In the same
        // way 23 h 59 min stays at 23 hours and 6 d 23 h at 6 days.
        QTest::newRow("59 min 59 s") << qint64(3599) << "59분 전";
        QTest::newRow("23 h 59 min") << qint64(23 * 3600 + 59 * 60) << "23시간 전";
        QTest::newRow("6 d 23 h") << qint64(6 * 86400 + 23 * 3600) << "6일 전";
        // Exactly seven days is the first age shown as a date, here 2025.03.03.
        QTest::newRow("7 d") << qint64(7 * 86400) << now.addSecs(-7 * 86400).toString(QStringLiteral("yyyy.MM.dd"));
    }
    void relativeTimes()
    {
        QFETCH(qint64, ago);
        QFETCH(QString, text);
        const QDateTime now(QDate(2025, 3, 10), QTime(12, 0));
        QCOMPARE(settings::formatDateTime(now.addSecs(-ago), now), text);
        // A literal date checks the zero padding of month and day, which the computed text of the
        // last row could not show on its own, having been made with the same pattern.
        QCOMPARE(settings::formatDateTime(QDateTime(QDate(2025, 3, 1), QTime(9, 0)), now), QStringLiteral("2025.03.01"));
    }

    void firstTextAndCells()
    {
        const auto ops = [](const char* json) { return QJsonDocument::fromJson(json).array(); };
        // The picture and the blank text are passed over, and the third insert comes back
        // untrimmed, with its line breaks and leading spaces.
        QCOMPARE(settings::getTextContent(ops(R"([{"insert": {"image": "x"}}, {"insert": " \n"}, {"insert": "\n  본문\n"}])")),
                 QStringLiteral("\n  본문\n"));
        // No text at all gives an empty string and not an error.
        QCOMPARE(settings::getTextContent(ops(R"([{"insert": {"image": "x"}}])")), QString());
        // The widths lie on both sides of the change from one column to two, with a narrow and a
        // very wide window at the ends.
        for (int width : {300, 420, 421, 830, 1000, 1920}) {
            const settings::GridShape shape = settings::gridShape(width);
            QVERIFY2(shape.cellWidth <= 400, qPrintable(QString::number(width)));
            // Cells plus a gap of 10 before, between and after them must fit the width. One column
            // of 400 needs 400 + 2 * 10 = 420, so for narrower windows the bound stays at 420.
            QVERIFY(shape.columns * shape.cellWidth + (shape.columns + 1) * 10 <= std::max(width, 420));
        }
        // One pixel more would need a cell of 401 in a single column, over the limit of 400, so a
        // second column starts here.
        QCOMPARE(settings::gridShape(421).columns, 2);
    }

    void listsCountsAndBadges()
    {
        MyPostsScreen* page = pushScreen();
        // Posts, comments and merge requests, in the order of the tabs. Compared as a whole list,
        // so the wait ends only when the three counts are right together.
        QVERIFY(waitFor([&] { return page->countTexts() == QStringList{"2", "2", "3"}; }));
        QCOMPARE(page->postsGrid()->cards().size(), 2);
        // Newest first; the first text keeps its leading line break.
        QCOMPARE(page->postsGrid()->cards()[0]->objectName(), QStringLiteral("postCard:") + postId);
        // The other two grids are waited for on their own, as pushScreen() waited for the post
        // cards alone.
        QVERIFY(waitFor([&] { return page->commentsGrid()->cards().size() == 2; }));
        QVERIFY(waitFor([&] { return page->mergeRequestGrid()->cards().size() == 3; }));
        for (QWidget* card : page->postsGrid()->cards())
            QVERIFY(card->width() <= 400);

        // Looks up the time label inside one named card, since the label's own name is shared by
        // the cards.
        const auto timeOf = [&](QWidget* grid, const QString& name) {
            return testing::findChild<QLabel>(cardOf(grid, name), QStringLiteral("cardTime"))->text();
        };
        QCOMPARE(timeOf(page->commentsGrid(), QStringLiteral("commentCard:") + commentId), QStringLiteral("1분 전"));
        QCOMPARE(timeOf(page->postsGrid(), QStringLiteral("postCard:") + postId), QStringLiteral("1시간 전"));
        QCOMPARE(timeOf(page->mergeRequestGrid(), QStringLiteral("mergeRequestCard:") + rejectedRequest), QStringLiteral("2일 전"));

        // Open and merged have colours of their own, while the rejected request gets the one for
        // other states.
        const struct {
            QString id;
            QColor color;
        } badges[] = {{openRequest, common::palette::settingsBadgeOpen},
                      {mergedRequest, common::palette::settingsBadgeMerged},
                      {rejectedRequest, common::palette::settingsBadgeOther}};
        for (const auto& badge : badges) {
            auto* label = testing::findChild<QLabel>(cardOf(page->mergeRequestGrid(), QStringLiteral("mergeRequestCard:") + badge.id),
                                                     QStringLiteral("statusBadge"));
            // The colour is read from a property of the label, which avoids comparing painted
            // pixels.
            QCOMPARE(label->property("badgeColor").value<QColor>(), badge.color);
        }
    }

    void cardsOpenTheirItems()
    {
        MyPostsScreen* page = pushScreen();
        QVERIFY(page);
        // The button is looked up inside the card because each card uses the same button name.
        click(testing::findChild<QPushButton>(cardOf(page->postsGrid(), QStringLiteral("postCard:") + postId), QStringLiteral("cardButton")));
        board::BoardDetailScreen* detail = nullptr;
        QVERIFY(waitFor([&] { return (detail = window->findChild<board::BoardDetailScreen*>()) && detail->isVisible(); }));
        QCOMPARE(detail->post().id.value_or(QString()), postId);
        // Closed and then waited for until the object is gone. A dialog that is merely hidden
        // would still be found and would upset the check below that none was opened.
        detail->reject();
        QVERIFY(waitFor([&] { return !window->findChild<board::BoardDetailScreen*>(); }));

        // The post of a listed comment is gone: "게시글 보기" opens nothing and says nothing.
        harness->sql(QStringLiteral("delete from boards where id = $1"), {doomedPostId});
        const int shown = int(window->shown.size());
        // Called directly with the id of the deleted post, as the comment's button would need its
        // card on the current tab. The short wait after it gives a late dialog or message time to
        // appear.
        await(page->openPost(doomedPostId));
        QTest::qWait(100);
        QVERIFY(!window->findChild<board::BoardDetailScreen*>());
        QCOMPARE(int(window->shown.size()), shown);

        // The merge requests are the third tab, and their cards have to be on show to be clicked.
        page->tabBar()->tabs()->setCurrentIndex(2);
        click(testing::findChild<QPushButton>(cardOf(page->mergeRequestGrid(), QStringLiteral("mergeRequestCard:") + openRequest),
                                              QStringLiteral("cardButton")));
        // Two pushed pages are expected: the list itself and the merge screen above it.
        QVERIFY(waitFor([&] { return window->findChild<notes::SimpleMergeScreen*>() && router->pushedCount() == 2; }));
    }

    void tabBarPinsOnceTheHeaderIsGone()
    {
        // Written before the page is pushed, so its first load already has them. Together with the
        // low window they make the page long enough to scroll the header away.
        for (int i = 0; i < 6; ++i)
            insertPost(ann, QStringLiteral("글 %1").arg(i), QStringLiteral("[{\"insert\": \"본문\\n\"}]"), 9000 + i);
        window->resize(440, 300);
        MyPostsScreen* page = pushScreen();
        QVERIFY(page);
        QVERIFY(waitFor([&] { return page->tabBar()->isVisible(); }));
        QVERIFY(!page->isTabBarPinned());
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        // The cards exist before the layout has its final height, so the scroll range is waited
        // for; scrolling earlier might stop short of the point where the bar pins.
        QVERIFY(waitFor([&] { return bar->maximum() > 250; }));
        bar->setValue(bar->maximum());
        // Checked with no wait, so pinning has to follow the scroll value directly. The long text
        // gives the geometry if it does not.
        QVERIFY2(page->isTabBarPinned(), qPrintable(QStringLiteral("max %1 bar y %2 scroll y %3 page %4x%5").arg(bar->maximum()).arg(page->tabBar()->y()).arg(page->scrollArea()->y()).arg(page->width()).arg(page->height()) + QStringLiteral(" grid %1x%2 cards %3 content %4").arg(page->postsGrid()->width()).arg(page->postsGrid()->height()).arg(page->postsGrid()->cards().size()).arg(page->scrollArea()->widget()->height())));
        QCOMPARE(page->tabBar()->height(), settings::PersistentTabBar::barHeight);
        // Runs just when a screenshot folder is set; the pinning checks around it do not depend on
        // it.
        if (!screenshotFolder().isEmpty()) {
            for (int i = 0; i < 12; ++i)
                insertPost(ann, QStringLiteral("게시글 %1").arg(i), QStringLiteral("[{\"insert\": \"화면에 보일 본문\\n\"}]"), 20000 + 3600 * i);
            window->move(0, 0);
            window->resize(1000, 560);
            // The new window size changes the scroll range, so the page has to be scrolled to its
            // end once more.
            QVERIFY(waitFor([&] { return bar->maximum() > 250; }));
            bar->setValue(bar->maximum());
            QVERIFY(page->isTabBarPinned());
            QTest::qWait(400);
            QDir().mkpath(screenshotFolder());
            // Grabs the screen and not the widget, which is why the window was moved to the corner
            // first and given 400 ms to paint.
            QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(screenshotFolder()).filePath(QStringLiteral("my-posts-tab-bar-pinned.png"))));
        }
        // Back at the top the header is visible again and the bar must return to its place below
        // it.
        bar->setValue(0);
        QVERIFY(!page->isTabBarPinned());
    }
};

QTEST_MAIN(MyPostsScreenTest)
#include "my_posts_screen_test.moc"
