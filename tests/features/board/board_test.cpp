// The board against the in-process devserver with three users: anonymous
// posts reach others without their writer's id, writes stay with their
// writer, likes count and order the popular list, comments tell the post's
// author and replies the answered writer (with a mention), deleting a comment
// takes its replies, and the composer uploads every picture it inserted.
// Also the time texts and the board's sorting and search.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/services/signed_in_user.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/users/view_models/user_view_model.h"
#include "features/board/repositories/board_repository.h"
#include "features/board/services/board_lists.h"
#include "features/board/services/time_utils.h"
#include "features/board/view_models/board_providers.h"
#include "features/board/views/board_detail_screen.h"
#include "features/board/views/board_post_dialog.h"
#include "features/board/views/comment_section.h"
#include "features/board/views/desktop_image_embed_builder.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/fakes/fake_file_dialogs.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::board;
using namespace vantorel::testing;

namespace {

// An upper limit, not a delay: waitFor returns as soon as its condition holds, so only a failing
// wait takes the full 15 seconds.
constexpr int kWaitMs = 15000;

// The latest value of a stream while it is listened to.
template <typename T>
struct Latest {
    // Empty until the first event, which keeps "nothing arrived yet" apart from a real zero, such
    // as a like count of 0.
    std::optional<T> value;
    std::optional<QString> error;
    // Held as a member so that the listening lasts as long as this object.
    state::StreamSubscription subscription;

    explicit Latest(const state::Stream<T>& stream)
    {
        // Both callbacks write through the captured this, so the object has to stay at its address
        // while it is subscribed. Keep it a local variable and don't move it.
        subscription = stream.listen([this](const T& v) { value = v; }, [this](const Error& e) { error = e.message(); });
    }
    // The predicate runs only once a value has arrived, so it may use its argument freely. An
    // error is stored but does not end the wait, which then runs to its time limit.
    bool waitUntil(const std::function<bool(const T&)>& predicate)
    {
        return waitFor([&] { return value && predicate(*value); }, kWaitMs);
    }
};

// Builds a post without an id. Tests that need the id look it up by title after the insert, or set
// it by hand.
BoardModel newPost(const QString& title, const QString& board, const QString& creator, bool anonymous = false,
                   std::optional<QString> name = std::nullopt)
{
    BoardModel p;
    p.title = title;
    p.boardName = board;
    // The body is a list of insert operations, here a single one holding the title, " 본문" and a
    // closing newline. The title therefore occurs in the text as well.
    p.content = QJsonArray{QJsonObject{{"insert", title + QStringLiteral(" 본문\n")}}};
    p.creatorId = creator;
    // Both times get the same instant, so a new post does not count as edited.
    p.createdAt = p.updatedAt = QDateTime::currentDateTime();
    p.isAnonymous = anonymous;
    p.anonymousName = name;
    return p;
}

} // namespace

// The slots share one backend and its database, and rows left by one test are still there in the
// next. Titles must therefore stay unique, and checks that look at the first post or count all
// notifications of a type depend on the order of the slots.
class BoardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob, cy;
    // One client for each user, so that a test can read and write as two or three people side by
    // side, apart from the app's own client.
    std::unique_ptr<backend::BackendClient> annClient, bobClient, cyClient;

    QString postIdTitled(const QString& title)
    {
        // Takes the first row found, so a title used by two posts would make the answer ambiguous.
        return harness->sql(QStringLiteral("select id from boards where title = $1"), {title}).text(0, 0);
    }

private slots:
    void initTestCase()
    {
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            // QFAIL in initTestCase makes Qt Test skip the test functions, so none of them runs
            // with a null harness.
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        cy = harness->createUser(QStringLiteral("cy@example.com"));
        // Gives each account a user row under the same id. The names matter later: the 'B' appears
        // in the notification text and in the mention "@B".
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, 'A'), "
                                    "($3::uuid, $4, 'B'), ($5::uuid, $6, 'C')"),
                     {ann.id, ann.email, bob.id, bob.email, cy.id, cy.email});
        annClient = harness->userClient(ann);
        bobClient = harness->userClient(bob);
        cyClient = harness->userClient(cy);
        // Connects the app's own client, which the screens and dialogs act through. Tests that
        // build those sign it in first as the user they need.
        QVERIFY(connectApp(*harness));
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    void anonymousPostsHideTheirWriterAndStayTheWriters()
    {
        BoardRepository annRepo(*annClient), bobRepo(*bobClient);
        // The fourth argument makes the post anonymous and the fifth is the name shown instead of
        // the writer's.
        await(annRepo.insertBoardData(newPost(QStringLiteral("고양이 글"), tabs()[2], ann.id, true, QStringLiteral("고양이"))));
        const QString id = postIdTitled(QStringLiteral("고양이 글"));

        Latest<Posts> atBob(bobRepo.fetchBoardData());
        // The list still holds just this one post, which is why first() is enough here and in the
        // waits below. A post inserted by an earlier slot would break that.
        QVERIFY(atBob.waitUntil([](const Posts& p) { return !p.isEmpty(); }));
        const BoardModel seen = atBob.value->first();
        // The id arrives empty at Bob while the chosen name is kept, so the hiding is done before
        // the data reaches his model.
        QCOMPARE(seen.creatorId, QString());
        QCOMPARE(seen.anonymousName, std::optional<QString>(QStringLiteral("고양이")));
        Latest<Posts> atAnn(annRepo.fetchBoardData());
        // The same post read by its writer does carry her id.
        QVERIFY(atAnn.waitUntil([&](const Posts& p) { return !p.isEmpty() && p.first().creatorId == ann.id; }));

        BoardModel changed = seen;
        changed.title = QStringLiteral("바뀜");
        QVERIFY(fails(bobRepo.updateBoard(changed)));
        QVERIFY(fails(bobRepo.deleteBoard(id, bob.id)));
        // Read from the database itself, which shows that the refused update left the row as it
        // was and that the refused delete did not remove it.
        QCOMPARE(harness->sql(QStringLiteral("select title from boards where id = $1"), {id}).text(0, 0),
                 QStringLiteral("고양이 글"));
        BoardModel unsaved = seen;
        // Without an id there is no row to address, so the update must fail even for Ann, who owns
        // the post.
        unsaved.id.reset();
        QVERIFY(fails(annRepo.updateBoard(unsaved)));

        // The writer's edit keeps creation time and writer; a later read shows it to Bob.
        BoardModel mine = atAnn.value->first();
        // Starts from the copy Ann's own stream delivered, because Bob's copy has no writer id.
        mine.title = QStringLiteral("고양이 글 (수정)");
        mine.updatedAt = QDateTime::currentDateTime().addSecs(300);
        await(annRepo.updateBoard(mine));
        // Bob's stream was opened before the edit and is not opened again: it has to deliver the
        // new title by itself.
        QVERIFY(atBob.waitUntil([](const Posts& p) { return p.first().title == QStringLiteral("고양이 글 (수정)"); }));
        // An id that matches no post gives an empty optional, not an error.
        QVERIFY(!await(bobRepo.getBoardById(QStringLiteral("00000000-0000-0000-0000-000000000000"))).has_value());
    }

    void likesCountAndOrderThePopularList()
    {
        BoardRepository annRepo(*annClient), bobRepo(*bobClient), cyRepo(*cyClient);
        await(annRepo.insertBoardData(newPost(QStringLiteral("인기 글"), tabs()[3], ann.id)));
        // Inserted after the other post and never liked, so neither its age nor its likes should
        // put it on top.
        await(annRepo.insertBoardData(newPost(QStringLiteral("조용한 글"), tabs()[3], ann.id)));
        const QString hot = postIdTitled(QStringLiteral("인기 글"));
        Latest<int> count(annRepo.watchLikeCount(hot));
        // Waits for a zero that was really delivered, so the stream is known to be running before
        // the likes are given.
        QVERIFY(count.waitUntil([](int n) { return n == 0; }));
        await(bobRepo.toggleLike(hot, bob.id));
        await(cyRepo.toggleLike(hot, cy.id));
        QVERIFY(count.waitUntil([](int n) { return n == 2; }));
        Latest<Posts> popular(annRepo.fetchBoardDataOrderLikeCount());
        // Two likes against none put the post first, and the post itself must carry the same count
        // as the separate count stream.
        QVERIFY(popular.waitUntil([&](const Posts& p) { return !p.isEmpty() && p.first().id == hot && p.first().likeCount == 2; }));
        Latest<LikedMap> liked(bobRepo.fetchLikedData(bob.id));
        // A post missing from the map counts as not liked, hence the default of false.
        QVERIFY(liked.waitUntil([&](const LikedMap& m) { return m.value(hot, false); }));
        await(cyRepo.toggleLike(hot, cy.id)); // a second toggle takes the like back
        QVERIFY(count.waitUntil([](int n) { return n == 1; }));
    }

    void commentsTellTheirPeopleAndDeleteWithReplies()
    {
        BoardRepository annRepo(*annClient);
        await(annRepo.insertBoardData(newPost(QStringLiteral("댓글 받을 글"), tabs()[2], ann.id)));
        const QString postId = postIdTitled(QStringLiteral("댓글 받을 글"));
        // Ann wrote the post through her own client, while the comment screen works through the
        // app's client, signed in here as Bob.
        await(testing::appClient().auth().signInWithPassword(bob.email, Secret(QStringLiteral("password-123"))));
        testing::AppContainer container;
        // The container must know the signed-in user before the screen is built, since the comment
        // is written in that user's name.
        QVERIFY(waitFor([&] { return container.read(common::authStateProvider).hasValue(); }, kWaitMs));
        SnackBarRecorder window;
        BoardModel post = newPost(QStringLiteral("댓글 받을 글"), tabs()[2], ann.id);
        // newPost() leaves the id empty, so the stored one is filled in for the screen to find the
        // comments of the right post.
        post.id = postId;
        auto* detail = new BoardDetailScreen(container, post, false, std::nullopt, &window);
        CommentInputOnly* input = detail->input();
        input->field()->setText(QStringLiteral("좋아요"));
        await(input->addComment());
        // The field is emptied after a successful insert. The refused one further down checks the
        // opposite.
        QVERIFY(input->field()->text().isEmpty());
        // Queries afresh on each call and filters by type alone, not by post. The row counts below
        // hold because no earlier slot writes comments.
        const auto notice = [&](const QString& type) {
            return harness->sql(QStringLiteral("select user_id, title, body from notifications where type = $1"), {type});
        };
        // The notification may be written after addComment() has finished, so the row is polled
        // for.
        QVERIFY(waitFor([&] { return notice(QStringLiteral("board_comment")).rows() == 1; }, kWaitMs));
        QCOMPARE(notice(QStringLiteral("board_comment")).text(0, 0), ann.id);
        QCOMPARE(notice(QStringLiteral("board_comment")).text(0, 1), QStringLiteral("새로운 댓글"));
        // Made of the commenter's user name, B, and the comment's text after the colon.
        QCOMPARE(notice(QStringLiteral("board_comment")).text(0, 2), QStringLiteral("B님이 게시글에 댓글을 남겼습니다: 좋아요"));

        // Ann answers "감사" under Bob's comment.
        const QString bobComment = harness->sql(QStringLiteral("select id from comments where board_id = $1"), {postId}).text(0, 0);
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
        // A new container for the new user, so nothing cached for Bob is used while Ann answers.
        testing::AppContainer annContainer;
        QVERIFY(waitFor([&] { return annContainer.read(common::authStateProvider).hasValue(); }, kWaitMs));
        auto* annDetail = new BoardDetailScreen(annContainer, post, false, std::nullopt, &window);
        QVERIFY(waitFor([&] { return annContainer.read(commentStreamProvider(postId)).hasValue(); }, kWaitMs));
        // Bob's user record is loaded before the reply starts, because the stored reply has to
        // begin with his name.
        QVERIFY(waitFor([&] { return annContainer.read(users::usersProvider(bob.id)).hasValue(); }, kWaitMs));
        // Passes the answered comment and its writer. The false and the empty name mean that this
        // writer is not anonymous.
        annDetail->startReplying(bobComment, bob.id, false, std::nullopt);
        annDetail->input()->field()->setText(QStringLiteral("감사"));
        await(annDetail->input()->addComment());
        // Only "감사" was typed. The "@B " in front is added on the way to the database.
        QCOMPARE(harness->sql(QStringLiteral("select content from comments where parent_id = $1"), {bobComment}).text(0, 0),
                 QStringLiteral("@B 감사"));
        // Bob is told as the answered writer, under a type of its own, while the "board_comment"
        // rows above went to the post's author.
        QVERIFY(waitFor([&] { return notice(QStringLiteral("reply_comment")).rows() == 1; }, kWaitMs));
        QCOMPARE(notice(QStringLiteral("reply_comment")).text(0, 0), bob.id);
        QCOMPARE(notice(QStringLiteral("reply_comment")).text(0, 1), QStringLiteral("답글 알림"));
        QVERIFY(waitFor([&] {
            // The mention is stored under the id of the answered comment, not under that of the
            // reply, so the query uses bobComment.
            return harness->sql(QStringLiteral("select to_user_id from mentions where comment_id = $1"), {bobComment}).rows() == 1;
        }, kWaitMs));
        QCOMPARE(harness->sql(QStringLiteral("select to_user_id from mentions where comment_id = $1"), {bobComment}).text(0, 0), bob.id);

        // A refused insert (a reply to a comment of another post) keeps the text and tells no one.
        annDetail->input()->setReplyTarget(QStringLiteral("00000000-0000-0000-0000-000000000001"), QStringLiteral("X"));
        annDetail->input()->field()->setText(QStringLiteral("남는 글"));
        // A refused insert does not throw out of addComment(): the wait ends normally, and the
        // failure shows only in the message and in the text that stays.
        await(annDetail->input()->addComment());
        QCOMPARE(annDetail->input()->field()->text(), QStringLiteral("남는 글"));
        QVERIFY(!window.shown.isEmpty());
        QCOMPARE(window.shown.last().message, QStringLiteral("댓글 작성에 실패했습니다."));
        // Still the one row of the earlier reply, so the failed attempt has notified nobody.
        QCOMPARE(notice(QStringLiteral("reply_comment")).rows(), 1);

        // Bob's comment with two replies, one of them answered again: four rows go.
        await(testing::appClient().auth().signInWithPassword(bob.email, Secret(QStringLiteral("password-123"))));
        // Written straight into the table, which gives Cy a reply without signing in. The returned
        // id lets the next insert hang one level deeper.
        const QString second = harness->sql(QStringLiteral("insert into comments (board_id, creator_id, parent_id, content) "
                                                           "values ($1, $2, $3, '둘') returning id"),
                                            {postId, cy.id, bobComment}).text(0, 0);
        harness->sql(QStringLiteral("insert into comments (board_id, creator_id, parent_id, content) values ($1, $2, $3, '셋')"),
                     {postId, ann.id, second});
        // Bob's comment, Ann's "감사" and Cy's "둘" below it, and "셋" below "둘": 1 + 2 + 1 = 4.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from comments where board_id = $1"), {postId}).text(0, 0),
                 QStringLiteral("4"));
        CommentRepository bobComments(*bobClient);
        // Bob deletes only his own comment, yet the replies by Ann and Cy must go too, including
        // the one two levels down.
        await(bobComments.deleteComment(postId, bobComment));
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from comments where board_id = $1"), {postId}).text(0, 0),
                 QStringLiteral("0"));
    }

    void aRefusedCommentLikeShowsTheStoredLikeAgain()
    {
        BoardRepository annRepo(*annClient);
        await(annRepo.insertBoardData(newPost(QStringLiteral("하트 글"), tabs()[2], ann.id)));
        const QString postId = postIdTitled(QStringLiteral("하트 글"));
        harness->sql(QStringLiteral("insert into comments (board_id, creator_id, content) values ($1, $2, '하트')"),
                     {postId, cy.id});
        await(testing::appClient().auth().signInWithPassword(bob.email, Secret(QStringLiteral("password-123"))));
        testing::AppContainer container;
        QVERIFY(waitFor([&] { return container.read(common::authStateProvider).hasValue(); }, kWaitMs));
        QWidget window;
        // Signed in as Bob, liking for Cy: the backend refuses the like.
        auto* list = new CommentListOnly(container, ann.id, postId, cy.id, {}, &window);
        // Gives null while no heart is shown. isVisibleTo(list) tells whether the button would be
        // visible if the list were, which works although the window itself is never shown.
        const auto heart = [&]() -> QToolButton* { // the shown one: a replaced thread is hidden until it goes
            for (QToolButton* h : list->findChildren<QToolButton*>(QStringLiteral("commentLike")))
                if (h->isVisibleTo(list))
                    return h;
            return nullptr;
        };
        // Waits for the button and for the stored likes, so that the unliked heart checked next is
        // the loaded state and not one from before loading.
        QVERIFY(waitFor([&] { return heart() && container.read(commentLikeStreamProvider({cy.id, postId})).hasValue(); },
                        kWaitMs));
        QVERIFY(!heart()->property("liked").toBool());
        heart()->click();
        QVERIFY(heart()->property("liked").toBool()); // at once, before the backend answers
        // The heart is looked up again on every try, since the thread may be rebuilt in between,
        // and a moment without a heart must not end in a null access.
        QVERIFY(waitFor([&] { return heart() && !heart()->property("liked").toBool(); }, kWaitMs));
        // The refused like left no row, so the heart going back agrees with what is stored.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from like_comments where board_id = $1"), {postId}).text(0, 0),
                 QStringLiteral("0"));
    }

    void theComposerUploadsEveryInsertedPicture()
    {
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
        testing::AppContainer container;
        QTemporaryDir dir;
        const QString picked = dir.filePath(QStringLiteral("picked.png"));
        // The upper-case ending checks that the image type is recognised whatever the case of the
        // name.
        const QString dropped = dir.filePath(QStringLiteral("dropped.PNG"));
        for (const QString& path : {picked, dropped}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Both files hold the same 8×8 picture, so the different stored names checked below
            // cannot come from different contents.
            f.write(pngBytes(QSize(8, 8)));
        }
        SnackBarRecorder window;
        window.resize(1300, 1000);
        FakeFileDialogs dialogs;
        // The picture button gets this path as its answer, so no file dialog has to be operated.
        dialogs.openAnswer = {picked};
        auto* dialog = new BoardAddDialog(container, false, QStringLiteral("옛 이름"), &window);
        // Title, text and board are all missing at first. They are then filled in step by step,
        // with a save in between that must still be refused.
        await(dialog->save());
        QCOMPARE(window.shown.last().message, QStringLiteral("모든 필드를 채워주세요."));
        dialog->titleField()->setText(QStringLiteral("사진 글"));
        dialog->controller()->replaceText(0, 0, QStringLiteral("사진\n"));
        await(dialog->save());
        QCOMPARE(window.shown.last().message, QStringLiteral("모든 필드를 채워주세요.")); // no board yet
        // Choosing a board fills the last required field, so the next save can go through.
        dialog->boardPicker()->setCurrentIndex(0);
        // No such file was written to the folder: the refusal rests on the name, from which the
        // type image/bmp is derived.
        dialog->onDragDone({dir.filePath(QStringLiteral("photo.bmp"))});
        QVERIFY(window.shown.last().message.startsWith(QStringLiteral("지원되는 이미지 형식이 아닙니다: image/bmp, photo.bmp")));
        await(dialog->imageButtonPressed());
        // With the one from the button, three paths have been handed over by now, but the saved
        // post is expected to hold two pictures.
        dialog->onDragDone({dropped, picked});
        QCOMPARE(window.shown.last().message, QStringLiteral("이미지가 삽입되었습니다."));
        // Saving uploads the pictures and puts their public addresses into the content in place of
        // the local paths.
        await(dialog->save());
        QCOMPARE(window.shown.last().message, QStringLiteral("게시물이 성공적으로 저장되었습니다."));
        const QString content = harness->sql(QStringLiteral("select content::text, anonymous_name is null from boards "
                                                            "where title = '사진 글'")).text(0, 0);
        // Under plain names of their own: the public addresses do not name the writer.
        static const QRegularExpression stored(QStringLiteral("/storage/v1/object/public/board_images/([0-9]+-[0-9a-z]+)\""));
        QStringList names;
        // Collects the captured part of each address, the bare object name, which is digits, a
        // hyphen and then digits or lower-case letters.
        for (auto it = stored.globalMatch(content); it.hasNext();)
            names.append(it.next().captured(1));
        QCOMPARE(names.size(), 2);
        QVERIFY(names[0] != names[1]);
        // Neither the writer's id nor the local folder may be left in the content. The content is
        // printed when the check fails.
        QVERIFY2(!content.contains(ann.id) && !content.contains(dir.path()), qPrintable(content));
        // The names go in as one PostgreSQL array literal, {a,b}. They need no quoting because the
        // pattern above lets in only digits, lower-case letters and hyphens. The query also checks
        // that Ann owns both objects.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from storage.objects where bucket_id = 'board_images' and owner = $1 "
                                             "and name = any ($2::text[])"),
                              {ann.id, QLatin1Char('{') + names.join(u',') + QLatin1Char('}')}).text(0, 0),
                 QStringLiteral("2"));
    }

    void theImageHandleClampsAndStoresTheSize()
    {
        // The drag is added to the size and each side is then limited: 300 + 2000 becomes 800 and
        // 200 + 2000 becomes 600.
        QCOMPARE(DesktopImageEmbedBuilder::resized({300, 200}, 2000, 2000), QSizeF(800, 600));
        // Both sums are negative, so both sides stop at the lower limit of 100.
        QCOMPARE(DesktopImageEmbedBuilder::resized({300, 200}, -2000, -2000), QSizeF(100, 100));
        // Within the limits each side moves alone, 300 - 50 = 250 and 200 + 40 = 240, so the
        // proportions are not kept.
        QCOMPARE(DesktopImageEmbedBuilder::resized({300, 200}, -50, 40), QSizeF(250, 240));
    }

    void timeTexts_data()
    {
        // The age is signed: a negative one puts the post in the future. The card column chooses
        // which of the two text functions is tested.
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("text");
        const QDateTime now = QDateTime::currentDateTime();
        const QDate d28 = now.addDays(-28).date();
        // The year has two digits, padded with a zero, while month and day are not padded: 5 March
        // 2024 reads "24년 3월 5일".
        const QString date = QStringLiteral("%1년 %2월 %3일").arg(d28.year() % 100, 2, 10, QLatin1Char('0')).arg(d28.month()).arg(d28.day());
        // 27 / 7 gives 3 whole weeks, the last day on which a card still counts in weeks.
        QTest::newRow("27 days") << qint64(27 * 86400) << true << QStringLiteral("3주전 작성됨");
        // From 28 days on a card shows the date, while the detail text in the next row goes on
        // counting, 28 / 7 = 4 weeks.
        QTest::newRow("28 days, card") << qint64(28 * 86400) << true << date + QStringLiteral("전 작성됨");
        QTest::newRow("28 days, detail") << qint64(28 * 86400) << false << QStringLiteral("4주전 작성됨");
        // 400 days hold one full year, and the remaining 35 days are dropped.
        QTest::newRow("400 days, detail") << qint64(400 * 86400) << false << QStringLiteral("1년전 작성됨");
        // The extra 5 seconds are dropped as well, leaving whole hours.
        QTest::newRow("3 hours") << qint64(3 * 3600 + 5) << true << QStringLiteral("3시간전 작성됨");
        // Ten minutes ahead, as when two clocks differ, reads as just now and not as a negative
        // age.
        QTest::newRow("future") << qint64(-600) << true << QStringLiteral("방금전 작성됨");
    }
    void timeTexts()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(bool, card);
        QFETCH(QString, text);
        const QDateTime now = QDateTime::currentDateTime();
        // The same now is used for the post's time and passed to the function, so the age is exact
        // however long the test takes.
        const QDateTime when = now.addSecs(-ageSeconds);
        QCOMPARE(card ? TimeUtils::detailedTimeText(when, now) : TimeUtils::timeAgoText(when, now), text);
        // A change within 60 seconds of creation does not count as an edit, and one after 120
        // seconds does.
        QVERIFY(!TimeUtils::isEdit(now, now.addSecs(60)));
        QVERIFY(TimeUtils::isEdit(now, now.addSecs(120)));
    }

    void postsSortIntoBoardsAndSearch()
    {
        QList<BoardModel> posts;
        posts << newPost(QStringLiteral("자유 하나"), tabs()[2], ann.id) << newPost(QStringLiteral("주식 둘"), tabs()[3], ann.id)
              << newPost(QStringLiteral("이상한 글"), QStringLiteral("없는 게시판"), ann.id)
              << newPost(QStringLiteral("허언 셋"), tabs()[5], ann.id);
        // Adds a picture to the second post only. Its address holds "cat-photo", which occurs in
        // no title or text.
        posts[1].content.append(QJsonObject{{"insert", QJsonObject{{"image", "https://x.example/cat-photo.png"}}}});
        const BoardLists lists = BoardLists::sort(posts);
        QCOMPARE(lists.home().size(), 3); // the unknown board is in none
        // The second post passed in comes first here, so the home list does not simply keep the
        // order of its input.
        QCOMPARE(lists.home().first().title, QStringLiteral("주식 둘"));
        QCOMPARE(lists.of(tabs()[5]).size(), 1);
        // The match is on the picture's address and ignores case.
        QCOMPARE(searchPosts(posts, QStringLiteral("CAT-PHOTO")).size(), 1);
        QCOMPARE(searchPosts(posts, QStringLiteral("자유")).first().title, QStringLiteral("자유 하나"));
        QVERIFY(searchPosts(posts, QStringLiteral("없음없음")).isEmpty());
    }
};

// Runs initTestCase first, then the tests as declared, and cleanupTestCase last. Moving a slot
// changes which rows the later ones find.
QTEST_MAIN(BoardTest)
#include "board_test.moc"
