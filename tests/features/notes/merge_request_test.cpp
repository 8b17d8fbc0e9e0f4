// Forks and merge requests against the devserver with three accounts: Ann owns
// a public note, Bob proposes changes, Cho is neither. Requests and their
// notice, accept with its checks and roll-back, reject, delete with the forks,
// and the live fork stream.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/notes/repositories/merge_request_providers.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/view_models/note_view_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <QTest>

using namespace vantorel;
using testing::await;

namespace {

// Takes merge requests through their whole life with the app's own view model and repository, and
// checks the outcome mostly by SQL on the server. The app has one session, so each step first
// signs in the account that is to act; propose() makes the forks and the request and leaves the
// requester signed in. One container and one database serve all the tests, and init() restores
// just the note, so requests, forks and notices pile up. Tests therefore find their request by its
// title, and the first test must stay first, since it expects a single notice in the table.
const QString kPassword = QStringLiteral("password-123");

// A status write that fails after the note was written: requests titled "status-fails".
const QString kExtraSql = QStringLiteral(R"(
create function public.test_refuse_status() returns trigger language plpgsql as $$
begin
  if old.title = 'status-fails' then raise exception 'status write refused by the test'; end if;
  return new;
end $$;
create trigger test_refuse_status before update on public.merge_requests
  for each row execute function public.test_refuse_status();
)");

// Content as the notes store it, one insert ending in a newline: "x" becomes [{"insert": "x\n"}].
// resetNote() writes the same shape in SQL, which lets the two be compared.
QJsonArray body(const QString& text) { return QJsonArray{QJsonObject{{"insert", text + "\n"}}}; }

// Runs the task and returns the text of its failure, or an empty string when it succeeds. The text
// is read as UTF-8 because some messages are Korean.
QString errorText(QCoro::Task<>&& task)
{
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class MergeRequestTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann, bob, cho, dan; // dan has no profile row
    // Built after the app is connected and dropped before it is disconnected, so its providers
    // work with a live client.
    std::unique_ptr<testing::AppContainer> container;
    QString noteId;

    // Signs out first if there is a session, since the tests change accounts many times through
    // the one app client.
    void signIn(const testing::TestUser& user)
    {
        if (testing::appClient().auth().currentSession())
            await(testing::appClient().auth().signOut());
        await(testing::appClient().auth().signInWithPassword(user.email, Secret(kPassword)));
    }
    notes::NoteViewModel& model() { return container->notifier(notes::noteProvider); }
    std::shared_ptr<notes::NoteRepository> repo() { return container->read(notes::noteRepository); }

    // The three calls of the notes screen, as `user`; the request's id.
    QString propose(const testing::TestUser& user, const QString& onNote, const QString& title,
                    const QString& proposalTitle, const QString& proposalText)
    {
        // The user stays signed in afterwards; a test in which somebody else decides has to call
        // signIn() again.
        signIn(user);
        const notes::NoteModel note = await(repo()->getNote(onNote));
        // The first fork copies the note unchanged and records the version the proposal started
        // from.
        const auto previous = await(model().createFork(user.id, note, onNote));
        // Just the title and the content change; the remaining fields are those of the note read
        // above.
        const notes::NoteModel edited = note.copyWith({.title = proposalTitle, .content = body(proposalText)});
        const auto proposal = await(model().createFork(user.id, edited, onNote));
        // The proposal, the note and the previous version are all ids passed side by side, so
        // their order matters.
        await(model().createMergeRequest(user.id, QStringLiteral("설명"), proposal, onNote, previous, title));
        // The id is looked up by title, newest first, so a repeated title finds the request just
        // made.
        return harness->sql(QStringLiteral("select id from merge_requests where title = $1 order by created_at desc limit 1"), {title})
            .text(0, 0);
    }
    QString status(const QString& requestId)
    {
        return harness->sql(QStringLiteral("select status from merge_requests where id = $1"), {requestId}).text(0, 0);
    }
    QString noteTitle() { return harness->sql(QStringLiteral("select title from notes where id = $1"), {noteId}).text(0, 0); }
    // Puts back the title and the content, the two things an accepted request changes here;
    // nothing else is undone.
    void resetNote()
    {
        harness->sql(QStringLiteral("update notes set title = '원본', content = '[{\"insert\": \"원래 내용\\n\"}]' where id = $1"), {noteId});
    }
    int notices(const QString& type)
    {
        return harness->sql(QStringLiteral("select count(*) from notifications where type = $1"), {type}).text(0, 0).toInt();
    }

private slots:
    void initTestCase()
    {
        // The extra SQL adds a trigger that refuses updates to requests titled "status-fails";
        // other titles pass through it untouched.
        harness = std::make_unique<testing::BackendHarness>(testing::HarnessOptions{.extraSql = kExtraSql});
        ann = harness->createUser(QStringLiteral("ann@example.com"), kPassword);
        bob = harness->createUser(QStringLiteral("bob@example.com"), kPassword);
        cho = harness->createUser(QStringLiteral("cho@example.com"), kPassword);
        dan = harness->createUser(QStringLiteral("dan@example.com"), kPassword);
        // Dan is left out on purpose, since one test needs a requester without a profile. Naming
        // std::pair in the first entry fixes the type for the other two.
        for (const auto& [user, name] : {std::pair{ann, QStringLiteral("앤")}, {bob, QStringLiteral("밥")}, {cho, QStringLiteral("초")}})
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                         {user.id, user.email, name});
        noteId = harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, is_shared, can_fork) "
                                             "values ('원본', '[{\"insert\": \"원래 내용\\n\"}]', $1, 'public', true, true) returning id"),
                              {ann.id})
                     .text(0, 0);
        QVERIFY(testing::connectApp(*harness));
        container = std::make_unique<testing::AppContainer>();
        // Waits for the first load to end, so that it cannot overlap with the calls of the tests.
        QVERIFY(testing::waitFor([&] { return !container->read(notes::noteProvider).isLoading(); }));
    }
    // The container goes first, while the connection its providers use still exists.
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }
    // Qt Test calls this before each data row as well, so a row never sees the note as the row
    // before left it.
    void init() { resetNote(); }

    // Bob's two forks and request give Ann the notice; the forks read as private notes.
    void requestNotifiesTheOwner()
    {
        const QString id = propose(bob, noteId, QStringLiteral("오타 수정"), QStringLiteral("새 제목"), QStringLiteral("새 내용"));
        QCOMPARE(status(id), QStringLiteral("open"));
        const auto row = harness->sql(QStringLiteral("select user_id, body, related_id, target_id, target_type, title, from_user_id "
                                                     "from notifications where type = 'merge_request'"));
        // Two forks and one request were written, yet there is one notice of this type: it comes
        // from the request.
        QCOMPARE(row.rows(), 1);
        QCOMPARE(row.text(0, 0), ann.id);
        // Put together from the requester's profile name, the note's title and the request's
        // title.
        QCOMPARE(row.text(0, 1), QStringLiteral("밥님이 \"원본\" 노트에 Merge Request를 생성했습니다: 오타 수정"));
        // The related id is the proposal's fork, while the target id below is the note itself.
        QCOMPARE(row.text(0, 2), harness->sql(QStringLiteral("select forked_note_id from merge_requests where id = $1"), {id}).text(0, 0));
        QCOMPARE(row.text(0, 3), noteId);
        QCOMPARE(row.text(0, 4), QStringLiteral("note"));
        QCOMPARE(row.text(0, 5), QStringLiteral("새로운 Merge Request"));
        QCOMPARE(row.text(0, 6), bob.id);

        const notes::MergeRequestModel request = await(repo()->getMergeRequest(id));
        const notes::NoteModel fork = await(repo()->getForkNote(request.forkedNoteId));
        QCOMPARE(fork.title, QStringLiteral("새 제목"));
        QCOMPARE(fork.creatorId, bob.id);
        // The note is public, but its fork does not take that over.
        QCOMPARE(fork.sharingType, notes::SharingType::Private);
        QCOMPARE(fork.likesCount, 0);
        QVERIFY(!fork.isShared && fork.sharedWith.isEmpty());
    }

    // No notice on one's own note, nor from a requester without a profile; the requests stand.
    void noNoticeForOwnNoteOrWithoutProfile()
    {
        // Notices from earlier tests are still there, so it is the difference that counts.
        const int before = notices(QStringLiteral("merge_request"));
        // Ann would be telling herself here; in the next line Dan has no name to put in the text.
        const QString own = propose(ann, noteId, QStringLiteral("내 요청"), QStringLiteral("t"), QStringLiteral("x"));
        const QString anonymous = propose(dan, noteId, QStringLiteral("프로필 없음"), QStringLiteral("t"), QStringLiteral("x"));
        QCOMPARE(status(own), QStringLiteral("open"));
        QCOMPARE(status(anonymous), QStringLiteral("open"));
        QCOMPARE(notices(QStringLiteral("merge_request")), before);
    }

    // A fork that could not be made stops the request before anything is written.
    void refusesAMissingFork_data()
    {
        QTest::addColumn<bool>("forkAbsent");
        QTest::newRow("absent") << true;
        QTest::newRow("empty") << false;
    }
    void refusesAMissingFork()
    {
        QFETCH(bool, forkAbsent);
        signIn(bob);
        // Two ways to have no fork: no value at all, and a value holding an empty id. Both must
        // give the same message.
        const std::optional<QString> fork = forkAbsent ? std::nullopt : std::optional<QString>(QString());
        const QString error = errorText(model().createMergeRequest(bob.id, QStringLiteral("d"), fork, noteId,
                                                                   QStringLiteral("00000000-0000-0000-0000-000000000000"),
                                                                   QStringLiteral("포크 없음")));
        QCOMPARE(error, QStringLiteral("포크를 만들지 못해 Merge Request를 생성할 수 없습니다."));
        // Shows that the refusal came before the insert and not after it.
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from merge_requests where title = '포크 없음'")).text(0, 0), QStringLiteral("0"));
    }

    // Ann's accept merges and marks it merged; a second accept writes nothing and fails with the exact text.
    void ownerAcceptsOnce()
    {
        const QString id = propose(bob, noteId, QStringLiteral("받아줘"), QStringLiteral("합친 제목"), QStringLiteral("합친 내용"));
        signIn(ann);
        await(model().acceptMergeRequest(id, ann.id));
        QCOMPARE(status(id), QStringLiteral("merged"));
        const notes::NoteModel merged = await(repo()->getNote(noteId));
        QCOMPARE(merged.title, QStringLiteral("합친 제목"));
        QCOMPARE(merged.content, body(QStringLiteral("합친 내용")));
        // The proposal's fork is private, so this shows that merging leaves the note's own sharing
        // as it was.
        QCOMPARE(merged.sharingType, notes::SharingType::Public);

        // Without this reset the note would already hold the proposal's title, and a second write
        // could not be seen.
        resetNote();
        QCOMPARE(errorText(model().acceptMergeRequest(id, ann.id)),
                 QStringLiteral("Failed to accept merge request: Exception: Cannot accept merge request that is not open"));
        QCOMPARE(noteTitle(), QStringLiteral("원본"));
    }

    // A failure after the note was written puts the note back and leaves the request open.
    void failedAcceptRollsBack_data()
    {
        QTest::addColumn<QString>("requestTitle");
        QTest::addColumn<QString>("proposalTitle");
        QTest::addColumn<QString>("expected");
        // The update itself goes through with an empty title, and the check that reads the note
        // back then fails.
        QTest::newRow("empty proposal title")
            << "빈 제목" << ""
            << "Failed to accept merge request: Exception: Note update verification failed: Updated note not found or invalid";
        // The trigger stops the change to merged, at a point where the note already has its new
        // text. The rest of the message is left open, so the test compares just the beginning.
        QTest::newRow("status write fails") << "status-fails" << "바뀐 제목" << "Failed to accept merge request: ";
    }
    void failedAcceptRollsBack()
    {
        QFETCH(QString, requestTitle);
        QFETCH(QString, proposalTitle);
        QFETCH(QString, expected);
        const QString id = propose(bob, noteId, requestTitle, proposalTitle, QStringLiteral("다른 내용"));
        signIn(ann);
        const QString error = errorText(model().acceptMergeRequest(id, ann.id));
        QVERIFY2(error.startsWith(expected), qPrintable(error));
        // Still open, so the owner could try again once the cause is gone.
        QCOMPARE(status(id), QStringLiteral("open"));
        const notes::NoteModel note = await(repo()->getNote(noteId));
        // The title and the content were both overwritten by the proposal, so both are checked.
        QCOMPARE(note.title, QStringLiteral("원본"));
        QCOMPARE(note.content, body(QStringLiteral("원래 내용")));
    }

    // Someone who does not own the note changes nothing, whether accepting or rejecting.
    void onlyTheOwnerDecides()
    {
        const QString id = propose(bob, noteId, QStringLiteral("남의 결정"), QStringLiteral("침입"), QStringLiteral("침입"));
        signIn(cho);
        // The first 31 characters are exactly this prefix; the reason after it is not fixed by the
        // test.
        QCOMPARE(errorText(model().acceptMergeRequest(id, cho.id)).left(31), QStringLiteral("Failed to accept merge request:"));
        QVERIFY(!errorText(model().rejectMergeRequest(id)).isEmpty());
        // Checked after both attempts, so neither the accept nor the reject may have left a trace.
        QCOMPARE(status(id), QStringLiteral("open"));
        QCOMPARE(noteTitle(), QStringLiteral("원본"));

        signIn(ann);
        // The same call that failed for Cho works for Ann, so the earlier refusal was about the
        // account and not about the request.
        await(model().rejectMergeRequest(id));
        QCOMPARE(status(id), QStringLiteral("rejected"));
        QVERIFY(!errorText(model().rejectMergeRequest(id)).isEmpty()); // decided once
    }

    // The requester's delete removes the request and both forks, also when the forks are already gone;
    // the fork stream then reports "Fork not found".
    void deleteRemovesRequestAndForks()
    {
        const QString id = propose(bob, noteId, QStringLiteral("지울 요청"), QStringLiteral("t"), QStringLiteral("x"));
        const notes::MergeRequestModel request = await(repo()->getMergeRequest(id));
        QString streamError;
        // The subscription is held until the test ends, so the stream is still being watched when
        // the fork is deleted. The string it writes to is declared earlier and outlives it.
        const state::Subscription sub = container->listen(notes::selectedForkProvider(request.forkedNoteId), [&](const auto& v) {
            if (v.hasError())
                streamError = v.error()->message();
        });
        // The fork must have arrived first; otherwise the error could come from a failed first
        // read instead of the deletion.
        QVERIFY(testing::waitFor([&] { return container->read(notes::selectedForkProvider(request.forkedNoteId)).hasValue(); }));
        // Bob is still signed in from propose(), so it is the requester who deletes.
        await(repo()->deleteMergeRequestAndFork(id));
        // Adds the request and its two forks into one number, which is 0 just when all three are
        // gone.
        const auto left = harness->sql(QStringLiteral("select (select count(*) from merge_requests where id = $1) + "
                                                      "(select count(*) from note_forks where id in ($2, $3))"),
                                       {id, request.forkedNoteId, request.previousVersionNoteId});
        QCOMPARE(left.text(0, 0), QStringLiteral("0"));
        QVERIFY(testing::waitFor([&] { return streamError == QStringLiteral("Fork not found"); }));

        // Forks removed underneath a request (no cascade) leave only the request to delete.
        const QString orphan = propose(bob, noteId, QStringLiteral("고아 요청"), QStringLiteral("t"), QStringLiteral("x"));
        // In the replica role PostgreSQL does not fire ordinary triggers, and foreign keys work
        // through those, so the forks go without touching the request. The last argument of
        // set_config limits the role to this transaction. A do block takes no parameters, so the
        // id is put into the text with arg(), which fills both places marked %1.
        harness->sql(QStringLiteral("do $$ begin perform set_config('session_replication_role', 'replica', true); "
                                    "delete from note_forks where id in (select forked_note_id from merge_requests where id = '%1' "
                                    "union select previous_version_note_id from merge_requests where id = '%1'); end $$").arg(orphan));
        // Must succeed although neither fork is there to be deleted.
        await(repo()->deleteMergeRequestAndFork(orphan));
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from merge_requests where id = $1"), {orphan}).text(0, 0), QStringLiteral("0"));
    }
};

QTEST_MAIN(MergeRequestTest)
#include "merge_request_test.moc"
