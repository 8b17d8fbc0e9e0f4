// The comment thread, the note preview and the donation dialog against the
// devserver: Ann owns a note, Bob comments. Notices and mentions of posts,
// nesting, deleting a subtree, a failed post keeping its text; link
// decoding, copied forms, an inaccessible linked note; the donation address.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/rich_text/delta_viewer.h"
#include "common/theme/app_theme.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/view_models/note_comment_notifier.h"
#include "features/notes/views/comments/note_comment_section.h"
#include "common/services/environment.h"
#include "features/notes/views/widgets/author_donation_dialog.h"
#include "features/notes/views/widgets/note_preview_dialog.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vantorel;
using namespace vantorel::testing;
using notes::ReadOnlyNoteLinkEmbedBuilder;

namespace {

// One password for all accounts, so signIn() needs nothing but the user.
const QString kPassword = QStringLiteral("password-123");

// Comments whose text is "fail-insert" are refused, as a failing write would be.
const QString kExtraSql = QStringLiteral(R"(
create function public.test_refuse_comment() returns trigger language plpgsql as $$
begin
  if new.content like '%fail-insert' then raise exception 'comment refused by the test'; end if;
  return new;
end $$;
create trigger test_refuse_comment before insert on public.note_comments
  for each row execute function public.test_refuse_comment();
)");

// The previewed note: bold title, a check item, a link to a private note, a PDF link, an image with
// a local path and a width that is no number, a rule.
const char* const kNumberTitle = "{\"id\":\"n3\",\"title\":5}";

// The note link's value is JSON text inside a JSON string, hence the doubly escaped quotes.
// PRIVATE is a marker that initTestCase() replaces with the private note's id. The link is the
// first embed in the note, and linkPoint() depends on that.
const QString kPreviewNote = QStringLiteral("[{\"insert\": \"제목\", \"attributes\": {\"bold\": true}}, {\"insert\": \"\\n\"},\n                                  {\"insert\": \"할 일\"}, {\"insert\": \"\\n\", \"attributes\": {\"list\": \"checked\"}},\n                                  {\"insert\": {\"noteLink\": \"{\\\"id\\\":\\\"PRIVATE\\\",\\\"title\\\":\\\"비밀 노트\\\"}\"}}, {\"insert\": \"\\n\"},\n                                  {\"insert\": {\"pdfLink\": \"보고서.pdf\"}}, {\"insert\": {\"image\": \"/etc/passwd\"}, \"attributes\": {\"width\": \"abc\"}},\n                                  {\"insert\": \"\\n\"}, {\"insert\": {\"hr\": \"\"}}, {\"insert\": \"끝\\n\"}]");;


} // namespace

// The database lives through the whole run and is not emptied between tests, so their order
// matters: postsNotifyAndNest() writes the comment "좋은 노트" and the replies that the tests on
// failed posts, posted text and deletion look up again. Container and window, in contrast, are new
// for each test.
class NoteCollabWidgetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob, dan; // dan has no profile row
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<SnackBarRecorder> window;
    QString noteId, privateId;

    // Signs out only if there is a session, since the first test starts without one and
    // donationDialogByReader() ends signed out.
    void signIn(const TestUser& user)
    {
        if (testing::appClient().auth().currentSession())
            await(testing::appClient().auth().signOut());
        await(testing::appClient().auth().signInWithPassword(user.email, Secret(kPassword)));
    }
    // Suited to queries that yield a single number; the values fill $1, $2 and so on in list
    // order.
    int count(const QString& sql, const QStringList& params = {})
    {
        devserver::PgParams p;
        for (const QString& v : params)
            p.append(v);
        return harness->sql(sql, p).text(0, 0).toInt();
    }
    // Tells the widget who is reading but does not sign anybody in, so call signIn() for the same
    // user first. The section is a child of the window, which deletes it at cleanup if the test
    // has not done so.
    notes::NoteCommentSection* section(const TestUser& me)
    {
        auto* s = new notes::NoteCommentSection(*container, ann.id, noteId, me.id, window.get());
        s->resize(700, 560);
        s->show();
        return s;
    }
    // Replaces what the field holds, so text left from an earlier post does not mix with the new
    // one.
    void type(notes::NoteCommentSection* s, const QString& text)
    {
        s->input()->clear();
        typeText(s->input(), text);
    }
    // Matches the stored text exactly. For a reply this includes the mention in front, as in "@밥
    // 고마워요", so each text looked up this way has to be unique.
    QString commentId(const QString& content)
    {
        return harness->sql(QStringLiteral("select id from note_comments where content = $1"), {content}).text(0, 0);
    }

private slots:
    void initTestCase()
    {
        common::applyAppTheme(*qApp);
        // The trigger comes with the harness, so it is in place before the first comment is
        // written.
        harness = std::make_unique<BackendHarness>(HarnessOptions{.extraSql = kExtraSql});
        ann = harness->createUser(QStringLiteral("ann@example.com"), kPassword);
        bob = harness->createUser(QStringLiteral("bob@example.com"), kPassword);
        dan = harness->createUser(QStringLiteral("dan@example.com"), kPassword);
        // Ann's profile has the donation fields set and Bob's leaves them out; the donation dialog
        // test relies on this difference.
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name, has_buy_me_a_coffee, buy_me_a_coffee_name) "
                                    "values ($1::uuid, $2, '앤', true, 'ann_writes')"), {ann.id, ann.email});
        harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, '밥')"), {bob.id, bob.email});
        noteId = harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, is_shared, can_fork, likes_count) "
                                             "values ('공유', $2::jsonb, $1, 'public', true, true, 3) returning id"),
                              {ann.id, kPreviewNote})
                     .text(0, 0);
        privateId = harness->sql(QStringLiteral("insert into notes (title, content, creator_id) values ('비밀', '[]', $1) returning id"),
                                 {ann.id}).text(0, 0);
        // Done in a separate step because the private note's id exists only after its own insert.
        // The content is edited as text and cast back to jsonb.
        harness->sql(QStringLiteral("update notes set content = replace(content::text, 'PRIVATE', $2)::jsonb where id = $1"),
                     {noteId, privateId});
        QVERIFY(connectApp(*harness));
    }
    void init()
    {
        // A fresh container means that no provider state from an earlier test is reused; what a
        // section shows has to come from the server again.
        container = std::make_unique<testing::AppContainer>();
        window = std::make_unique<SnackBarRecorder>();
        window->resize(shotWindowSize());
        window->show();
    }
    void cleanup()
    {
        // The window goes first: the sections and dialogs are its children and were given a
        // reference to the container, which must outlive them.
        window.reset();
        container.reset();
    }
    void cleanupTestCase()
    {
        if (testing::appClient().auth().currentSession())
            await(testing::appClient().auth().signOut());
        testing::disconnectApp();
    }

    // Bob's comment tells Ann; Ann's reply to it mentions and tells Bob; Bob's reply to the reply nests under it;
    // Ann's reply to her own comment mentions only her.
    void postsNotifyAndNest()
    {
        signIn(bob);
        auto* bobs = section(bob);
        type(bobs, QStringLiteral("좋은 노트"));
        await(bobs->post());
        QCOMPARE(bobs->input()->toPlainText(), QString());
        QCOMPARE(harness->sql(QStringLiteral("select body, user_id from notifications where type = 'note_comment'")).text(0, 0),
                 QStringLiteral("밥님이 노트에 댓글을 남겼습니다: 좋은 노트"));
        const QString top = commentId(QStringLiteral("좋은 노트"));
        QVERIFY(waitFor([&] { return visibleLabelTexts(bobs, "commentText").contains(QStringLiteral("좋은 노트")); }));
        // Bob's section is removed before the account changes, so no widget built for him lives on
        // in Ann's session.
        delete bobs;

        signIn(ann);
        auto* anns = section(ann);
        QVERIFY(waitFor([&] { return anns->findChild<QWidget*>("comment:" + top) != nullptr; }));
        // Takes the comment being answered and the user to mention. The name is worked out from
        // the user id, as the next check shows.
        anns->startReply(top, bob.id);
        QCOMPARE(anns->replyName(), QStringLiteral("밥"));
        type(anns, QStringLiteral("고마워요"));
        await(anns->post());
        QVERIFY(!anns->replyTarget());
        // The mention is part of the stored comment, while the notice below quotes the text
        // without it.
        const QString reply = commentId(QStringLiteral("@밥 고마워요"));
        QVERIFY(!reply.isEmpty());
        const auto notice = harness->sql(QStringLiteral("select body, user_id, related_id from notifications where type = 'reply_comment'"));
        QCOMPARE(notice.text(0, 0), QStringLiteral("앤님이 댓글에 답글을 남겼습니다: 고마워요"));
        QCOMPARE(notice.text(0, 1), bob.id);
        // The notice refers to the comment that was answered, not to the new reply.
        QCOMPARE(notice.text(0, 2), top);
        // The mention row is polled for, so the test does not require it to be there the moment
        // post() finishes.
        QVERIFY(waitFor([&] { return count("select count(*) from mentions where to_user_id = $1", {bob.id}) == 1; }));

        // Replying to one's own comment: a mention to oneself, no notice.
        type(anns, QStringLiteral("내 댓글"));
        await(anns->post());
        const QString own = commentId(QStringLiteral("내 댓글"));
        QVERIFY(waitFor([&] { return anns->findChild<QWidget*>("comment:" + own) != nullptr; }));
        anns->startReply(own, ann.id);
        type(anns, QStringLiteral("덧붙임"));
        await(anns->post());
        QVERIFY(waitFor([&] { return count("select count(*) from mentions where to_user_id = $1", {ann.id}) == 1; }));
        // Still the one notice Bob got; Ann's answer to herself has added none.
        QCOMPARE(count("select count(*) from notifications where type = 'reply_comment'"), 1);
        QCOMPARE(count("select count(*) from notifications where type = 'note_comment'"), 1); // none on one's own note
        delete anns;

        signIn(bob);
        bobs = section(bob);
        QVERIFY(waitFor([&] { return bobs->findChild<QWidget*>("comment:" + reply) != nullptr; }));
        // Bob answers the reply and not the top comment, which gives a third level.
        bobs->startReply(reply, ann.id);
        type(bobs, QStringLiteral("천만에요"));
        await(bobs->post());
        const QString deep = commentId(QStringLiteral("@앤 천만에요"));
        // Nested: the deep reply sits inside the reply, which sits inside the top comment. Waited for as a
        // whole: a rebuilt list leaves the items it replaced until their deferred deletion has run.
        QVERIFY(waitFor([&] {
            QWidget* topItem = bobs->findChild<QWidget*>("comment:" + top);
            // Each level is searched from inside the one above. A flat list would contain all
            // three items too, but this lookup would fail on it.
            QWidget* replyItem = topItem ? topItem->findChild<QWidget*>("comment:" + reply) : nullptr;
            return replyItem && replyItem->findChild<QWidget*>("comment:" + deep);
        }));
        QVERIFY(visibleLabelTexts(bobs, "commentMentionChip").contains(QStringLiteral("@앤")));
        bobs->resize(std::min(700, window->width()), std::min(600, window->height()));
        saveScreenshot(bobs, QStringLiteral("note_comments"));
        delete bobs;
    }

    // A refused insert keeps the text and the reply target and says so in red.
    void failedPostKeepsTheText()
    {
        signIn(bob);
        auto* s = section(bob);
        // The thread has to be loaded before the reply starts, since the target is one of its
        // comments.
        QVERIFY(waitFor([&] { return !visibleLabelTexts(s, "commentText").isEmpty(); }));
        const QString top = commentId(QStringLiteral("좋은 노트"));
        s->startReply(top, bob.id);
        // A reply is stored with the mention in front, here "@밥 fail-insert", and the trigger
        // still catches it because its pattern only fixes the end of the text.
        type(s, QStringLiteral("fail-insert"));
        await(s->post());
        QCOMPARE(s->input()->toPlainText(), QStringLiteral("fail-insert"));
        // With text and target both kept, the user can send the same reply again.
        QCOMPARE(s->replyTarget(), std::optional<QString>(top));
        QVERIFY(!window->shown.isEmpty());
        QCOMPARE(window->shown.last().color, common::SnackBarColor::red);
        QVERIFY(window->shown.last().message.startsWith(QStringLiteral("댓글을 등록하지 못했습니다: ")));
    }

    // A post empties the field and ends reply mode, also when the field took
    // in more while the post was on its way (a syllable committed after Enter).
    void postedTextLeavesTheField()
    {
        signIn(bob);
        auto* s = section(bob);
        QVERIFY(waitFor([&] { return !visibleLabelTexts(s, "commentText").isEmpty(); }));
        // The comment is Bob's own but the mention names Ann: the two arguments are independent of
        // each other.
        s->startReply(commentId(QStringLiteral("좋은 노트")), ann.id);
        type(s, QStringLiteral("보낸 답"));
        // Started without waiting. A QCoro task runs at once up to its first suspension, so the
        // extra syllable below arrives in the middle of the post.
        QCoro::Task<> posting = s->post();
        s->input()->insertPlainText(QStringLiteral("글"));
        await(std::move(posting));
        // The stored text has to end in "보낸 답", without the late syllable; the wildcard stands for
        // the mention in front.
        QCOMPARE(count("select count(*) from note_comments where content like '%보낸 답'"), 1);
        // The late syllable goes as well: the field is emptied completely, not just of what was
        // sent.
        QCOMPARE(s->input()->toPlainText(), QString());
        QVERIFY(!s->replyTarget());
        delete s;
    }

    // Without a profile row the comment is written, nothing else is sent and the text stays.
    void postWithoutProfileKeepsTheText()
    {
        signIn(dan);
        auto* s = section(dan);
        // Earlier tests have left notices behind, so the count is compared with its value before
        // the post and not with zero.
        const int notices = count("select count(*) from notifications");
        type(s, QStringLiteral("이름 없는 댓글"));
        await(s->post());
        QCOMPARE(count("select count(*) from note_comments where content = '이름 없는 댓글'"), 1);
        QCOMPARE(count("select count(*) from notifications"), notices);
        // In contrast to a complete post, the field is not emptied, although the comment row was
        // written.
        QCOMPARE(s->input()->toPlainText(), QStringLiteral("이름 없는 댓글"));
        delete s;
    }

    // Deleting Ann's comment with Bob's replies (and their replies) removes the subtree; success is said only then.
    void deleteRemovesTheSubtree()
    {
        signIn(ann);
        auto* s = section(ann);
        const QString top = commentId(QStringLiteral("좋은 노트"));
        const QString reply = commentId(QStringLiteral("@밥 고마워요"));
        QVERIFY(waitFor([&] { return s->findChild<QWidget*>("comment:" + reply) != nullptr; }));
        // Started without waiting, because deleteComment() finishes only after the dialog is
        // answered and the test itself does that below. Section and id are passed as parameters,
        // not captured: parameters are kept in the coroutine's frame, while captures would die
        // with the temporary lambda. The discarded task runs on by itself.
        [](notes::NoteCommentSection* section, QString id) -> QCoro::Task<> { co_await section->deleteComment(id); }(s, reply);
        QLabel* question = nullptr;
        QVERIFY(waitFor([&] { return (question = window->findChild<QLabel*>("commentDeleteDialogText")) != nullptr; }));
        QCOMPARE(question->text(), QStringLiteral("내 댓글 및 답글도 삭제됩니다."));
        QTest::mouseClick(window->findChild<QPushButton*>("commentDeleteConfirm"), Qt::LeftButton);
        QVERIFY(waitFor([&] { return !window->shown.isEmpty(); }));
        QCOMPARE(window->shown.last().message, QStringLiteral("댓글이 삭제되었습니다."));
        // Ann deleted only "@밥 고마워요"; Bob's answer to it has to go along.
        QCOMPARE(count("select count(*) from note_comments where content in ('@밥 고마워요', '@앤 천만에요')"), 0);
        // The comment above the deleted one stays, so the removal works downwards only.
        QCOMPARE(count("select count(*) from note_comments where id = $1", {top}), 1);
        // The item disappears some time after the message, hence a wait and not a direct check.
        QVERIFY(waitFor([&] { return s->findChild<QWidget*>("comment:" + reply) == nullptr; }));
    }

    void noteLinkDecoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("copied");
        QTest::newRow("json") << "{\"id\":\"n1\",\"title\":\"회의록\"}" << "n1" << "회의록" << "회의록";
        QTest::newRow("legacy title") << "옛 제목" << "" << "옛 제목" << "옛 제목";
        QTest::newRow("empty") << "" << "" << "Unknown Note" << "노트";
        QTest::newRow("id without title") << "{\"id\":\"n2\"}" << "n2" << "Unknown Note" << "노트";
        // A JSON string is unwrapped for display, but the copied form keeps the quotes of the raw
        // text.
        QTest::newRow("json string") << "\"따옴표\"" << "" << "따옴표" << "\"따옴표\"";
        // A title of the wrong type makes the whole text count as a plain title, and even the
        // valid id "n3" is dropped.
        QTest::newRow("number title") << kNumberTitle << "" << kNumberTitle << kNumberTitle;
    }
    void noteLinkDecoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, copied);
        const ReadOnlyNoteLinkEmbedBuilder::Link link = ReadOnlyNoteLinkEmbedBuilder::decode(text);
        QCOMPARE(link.id, id);
        QCOMPARE(link.title, title);
        QCOMPARE(ReadOnlyNoteLinkEmbedBuilder::plainTitle(text), copied);
    }

    // The preview shows the note with its embeds and copied forms; a link to a note the reader cannot see
    // raises "노트에 접근할 수 없습니다"; a local image source is never read.
    void previewShowsTheNote()
    {
        signIn(bob);
        // Read through the repository in Bob's session, so the preview starts from the note as he
        // receives it.
        const notes::NoteModel stored = await(container->read(notes::noteRepository)->getNote(noteId));
        auto* preview = new notes::NotePreviewDialog(*container, notes::NoteReference::fromNoteModel(stored), window.get());
        preview->open();
        // viewer() is null until the content has arrived.
        QVERIFY(waitFor([&] { return preview->viewer() != nullptr; }));
        QVERIFY(waitFor([&] { return visibleLabelTexts(preview, "previewAuthor") == QStringList{"앤"}; }));
        // The row was inserted with likes_count 3, so this also pins that the preview does not
        // take its number from that column.
        QVERIFY(visibleLabelTexts(preview, "previewMeta").first().endsWith(QStringLiteral(" · 0 likes")));
        const QString plain = preview->viewer()->plainText();
        QVERIFY2(plain.contains(QStringLiteral("[노트 링크: 비밀 노트]")), qPrintable(plain));
        QVERIFY(plain.contains(QStringLiteral("[PDF 링크: 보고서.pdf]")) && plain.contains(QStringLiteral("[이미지]")));
        // The note has one checklist line, and its box is a widget inside the viewer.
        QCOMPARE(preview->viewer()->findChildren<QWidget*>("checklistBox").size(), 1);
        saveScreenshot(window.get(), QStringLiteral("note_preview"));

        // The image with a width that is no number stands at 300 × 200; its local source is blocked.
        const auto renderers = notes::NotePreviewDialog::renderers({});
        rich_text::EmbedContext image;
        image.type = QStringLiteral("image");
        image.value = OrderedJson(QStringLiteral("/etc/passwd"));
        image.attributes = OrderedJson::fromJsonText(QByteArray("{\"width\":\"abc\"}"));
        // The image renderer is picked by position, and the cast below is unchecked. If the order
        // in renderers() changes, the 3 here has to change too.
        QCOMPARE(renderers[3]->size(image), QSizeF(300, 200));
        auto* loader = static_cast<rich_text::ViewerImageRenderer*>(renderers[3].get())->loader();
        QCOMPARE(loader->state(QStringLiteral("/etc/passwd")), rich_text::ViewerImageLoader::State::Blocked);
        // The path was not merely refused afterwards: no load was ever asked for.
        QVERIFY(loader->requested().isEmpty());

        // Ann's private note cannot be read by Bob.
        QTest::mouseClick(preview->viewer()->viewport(), Qt::LeftButton, {}, linkPoint(preview->viewer()));
        QWidget* alert = nullptr;
        // The null test comes first in the condition, so isVisible() is only called on a dialog
        // that exists.
        QVERIFY(waitFor([&] { return (alert = window->findChild<QWidget*>("previewNoAccess")) && alert->isVisible(); }));
        QCOMPARE(static_cast<common::AppDialog*>(alert)->titleLabel()->text(), QStringLiteral("노트에 접근할 수 없습니다"));
        // The notice opens above the preview and does not close it.
        QVERIFY(preview->isVisible());
        saveScreenshot(window.get(), QStringLiteral("note_preview_no_access"));
    }

    // The donation address is the base and one encoded segment, only for a valid name.
    void donationAddress_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        // Letters, an underscore, a digit and a hyphen go into the address unchanged.
        QTest::newRow("valid") << true << "ann_writes-2" << "https://www.buymeacoffee.com/ann_writes-2";
        // Placed directly behind the host name, this text would read as part of another host. The
        // expected result is no address at all, not an escaped one.
        QTest::newRow("other host") << true << ".evil.example/x" << "";
        QTest::newRow("query") << true << "a?b=c" << "";
        QTest::newRow("empty") << true << "" << "";
        // The name alone would pass; the switched-off flag is what leaves no address.
        QTest::newRow("turned off") << false << "ann" << "";
    }
    void donationAddress()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, name);
        QFETCH(QString, url);
        users::UserProfileModel profile;
        profile.hasBuyMeACoffee = enabled;
        profile.buyMeACoffeeName = name;
        // Goes through the same conversion from the profile as the dialog's data, so the flag is
        // tested along with the name.
        const common::DonationProfile shown = notes::donationProfileOf(profile);
        // A missing address becomes an empty string, which lets the rows write "no address" as "".
        QCOMPARE(common::DonationDialog::donationUrl(shown, common::Environment()).value_or(QString()), url);
    }

    // The author sees "후원기능 관리하기", which closes and runs the callback; a reader sees only the button.
    void donationDialogByReader()
    {
        signIn(bob);
        auto* reader = notes::authorDonationDialog(*container, ann.id, {}, window.get());
        reader->open();
        // The button appears once the profile has loaded. Only then does the missing management
        // button below mean anything.
        QVERIFY(waitFor([&] { return reader->findChild<QPushButton*>("donationButton") != nullptr; }));
        QVERIFY(!reader->findChild<QPushButton*>("donationManage"));
        saveScreenshot(window.get(), QStringLiteral("donation_dialog"));
        reader->reject();

        signIn(ann);
        bool managed = false;
        auto* author = notes::authorDonationDialog(*container, ann.id, [&] { managed = true; }, window.get());
        author->open();
        QPushButton* manage = nullptr;
        QVERIFY(waitFor([&] { return (manage = author->findChild<QPushButton*>("donationManage")) != nullptr; }));
        QTest::mouseClick(manage, Qt::LeftButton);
        // The callback is waited for because it need not run within the click itself.
        QVERIFY(waitFor([&] { return managed; }));

        await(testing::appClient().auth().signOut());
        auto* signedOut = notes::authorDonationDialog(*container, bob.id, {}, window.get());
        signedOut->open();
        // Without a session the profile may or may not be readable, so a name and an error are
        // both accepted as the end of loading. In either case neither button may be there.
        QVERIFY(waitFor([&] { return !visibleLabelTexts(signedOut, "donationName").isEmpty() || signedOut->findChild<QLabel*>("donationError"); }));
        QVERIFY(!signedOut->findChild<QPushButton*>("donationManage"));
        QVERIFY(!signedOut->findChild<QPushButton*>("donationButton"));
    }

private:
    // The middle of the note link's label in the viewer.
    static QPoint linkPoint(rich_text::DeltaViewer* viewer)
    {
        // In the plain text of a QTextDocument an embedded object is the single character U+FFFC.
        // The first one is the note link, since only text comes before it in the preview note.
        const QString text = viewer->document()->toPlainText();
        QTextCursor cursor(viewer->document());
        cursor.setPosition(int(text.indexOf(QChar(0xFFFC))));
        const QRect r = viewer->cursorRect(cursor);
        // The cursor's rectangle is a thin caret at the left edge of the embed, so 20 px to the
        // right lies inside the label. It is in viewport coordinates, which is why the caller
        // clicks the viewport and not the viewer.
        return r.center() + QPoint(20, 0);
    }
};

QTEST_MAIN(NoteCollabWidgetsTest)
#include "note_collab_widgets_test.moc"
