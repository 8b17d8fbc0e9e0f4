// The notice pieces the notes library uses, against the in-process devserver:
// createNotification stores an unread row for the note's owner (and fails
// with its message when refused), the unread count provider counts it, and
// the statistics provider counts a user's posts, comments and merge requests.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/notification/repositories/notification_repository.h"
#include "features/notification/view_models/notification_providers.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/backend/settle.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>
#include <QUuid>

using namespace vantorel;
using namespace vantorel::notification;
using namespace vantorel::testing;

namespace {

// Turns a task without a result into one that yields true on completion, so await and settle below
// have a value to hand back. An exception from the inner task leaves through co_await and reaches
// the caller in place of the true.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// The first read starts the provider, then the loop polls it until it stops loading. A provider
// that reaches an error also ends the wait, and one that is still loading at the limit is returned
// as it is, so callers judge the state themselves.
template <typename P>
auto settled(state::ProviderContainer& container, const P& provider)
{
    container.read(provider);
    waitFor([&] { return !container.read(provider).isLoading(); }, 15000);
    return container.read(provider);
}

} // namespace

// The slots share one database and run in the order they are declared, so rows stored by one are
// there for the next. The notice test relies on running before anything else has stored a notice.
class NotificationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    // Acts as bob while the app's own client is signed in as ann, so a notice is written by one
    // user and counted for another.
    std::unique_ptr<backend::BackendClient> bobClient;
    QString noteId;

    // Returns the first column of the first row, which is why the inserts passed to it end in
    // "returning id".
    QString sqlId(const QString& statement, const devserver::PgParams& params)
    {
        return harness->sql(statement, params).text(0, 0);
    }

private slots:
    void initTestCase()
    {
        try {
            // The harness throws when it cannot start. Turning that into QFAIL shows the reason in
            // the report, and a failed initTestCase makes Qt Test skip the test slots that depend
            // on it.
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        bobClient = harness->userClient(bob);
        // Ann's note is the target of bob's notice, and later the original of the fork and the
        // merge request.
        noteId = sqlId(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, is_shared, can_fork) "
                                      "values ('n', '[]', $1, 'public', true, true) returning id"), {ann.id});
        QVERIFY(connectApp(*harness));
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    void aNoticeIsStoredAndCounted()
    {
        testing::AppContainer container;
        // Besides showing a clean start, this read makes the provider compute and keep 0, which
        // the read before the invalidate relies on.
        QCOMPARE(settled(container, unreadCountProvider(ann.id)).value(), 0);

        NotificationRepository bobRepo(*bobClient);
        // userId is the receiver and fromUserId the sender, so bob's client writes a row that
        // belongs to ann.
        await(finished(bobRepo.createNotification({.userId = ann.id,
                                                   .type = QStringLiteral("note_comment"),
                                                   .title = QStringLiteral("새로운 댓글"),
                                                   .body = QStringLiteral("bob님이 노트에 댓글을 남겼습니다: hi"),
                                                   .targetType = QStringLiteral("note"),
                                                   .targetId = noteId,
                                                   .fromUserId = bob.id})));
        // There is no where clause, so the row count also proves that exactly one notice was
        // written. Booleans come back as PostgreSQL's text, 't' or 'f'. The last column catches a
        // shifted time zone: a creation time read nine hours too early would give 'f'.
        const auto row = harness->sql(QStringLiteral("select user_id, type, related_id is null, is_read, from_user_id, "
                                                     "created_at > now() - interval '1 hour' from notifications"));
        QCOMPARE(row.rows(), 1);
        QCOMPARE(row.text(0, 0), ann.id);
        QCOMPARE(row.text(0, 1), QStringLiteral("note_comment"));
        QCOMPARE(row.text(0, 2), QStringLiteral("t"));
        QCOMPARE(row.text(0, 3), QStringLiteral("f"));
        QCOMPARE(row.text(0, 4), bob.id);
        QCOMPARE(row.text(0, 5), QStringLiteral("t")); // written with its zone, read as the same instant

        // Computed once: the new notice shows after an invalidate.
        QCOMPARE(container.read(unreadCountProvider(ann.id)).value(), 0);
        container.invalidate(unreadCountProvider(ann.id));
        // The recount is asynchronous again, so a plain read here could still find it loading.
        QCOMPARE(settled(container, unreadCountProvider(ann.id)).value(), 1);
    }

    void aRefusedNoticeFailsWithItsMessage()
    {
        NotificationRepository bobRepo(*bobClient);
        // settle keeps the failure as a value where await would let it throw. The target is a
        // fresh UUID, well formed but matching no note; the braces are dropped to give the plain
        // 36-character form.
        const auto s = settle(finished(bobRepo.createNotification({.userId = ann.id,
                                                                   .type = QStringLiteral("note_comment"),
                                                                   .title = QStringLiteral("t"),
                                                                   .body = QStringLiteral("b"),
                                                                   .targetType = QStringLiteral("note"),
                                                                   .targetId = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                                   .fromUserId = bob.id})));
        QVERIFY(!s.ok());
        // Just the prefix is compared, and the full text is printed if it does not match.
        QVERIFY2(s.otherError.startsWith(QStringLiteral("Failed to create notification: ")), qPrintable(s.otherError));
    }

    void statsCountPostsCommentsAndMergeRequests()
    {
        const QString content = QStringLiteral("[]");
        const QString board = QStringLiteral("🆓자유게시판");
        const QString post = sqlId(QStringLiteral("insert into boards (title, board_name, content, creator_id) values ('a', $1, $2::jsonb, $3) returning id"),
                                   {board, content, ann.id});
        // An anonymous post still carries ann's creator_id and must count for her, which makes her
        // total 2.
        sqlId(QStringLiteral("insert into boards (title, board_name, content, creator_id, is_anonymous) values ('b', $1, $2::jsonb, $3, true) returning id"),
              {board, content, ann.id});
        // Bob's post must stay out of ann's count; if the provider counted every post, the result
        // would be 3.
        sqlId(QStringLiteral("insert into boards (title, board_name, content, creator_id) values ('c', $1, $2::jsonb, $3) returning id"),
              {board, content, bob.id});
        sqlId(QStringLiteral("insert into comments (board_id, creator_id, content) values ($1, $2, 'x') returning id"), {post, ann.id});
        // A merge request points at both an original and a forked note, so the fork has to exist
        // first.
        const QString fork = sqlId(QStringLiteral("insert into note_forks (title, content, creator_id, original_note_id) values ('f', '[]', $1, $2) returning id"),
                                   {ann.id, noteId});
        // $2 is used twice: the fork serves as the forked note and as the previous version.
        sqlId(QStringLiteral("insert into merge_requests (original_note_id, forked_note_id, previous_version_note_id, title, description, creator_id) "
                             "values ($1, $2, $2, 't', 'd', $3) returning id"), {noteId, fork, ann.id});

        // The container is made after the inserts because a provider computes once and keeps its
        // result.
        testing::AppContainer container;
        const auto stats = settled(container, userStatsProvider(ann.id));
        QVERIFY(!stats.hasError());
        QCOMPARE(stats.value().value(QStringLiteral("postCount")), 2);
        QCOMPARE(stats.value().value(QStringLiteral("commentCount")), 1);
        QCOMPARE(stats.value().value(QStringLiteral("mergeRequestCount")), 1);
    }
};

// The tasks and waits need an event loop but no widgets, so a QCoreApplication is enough. The moc
// include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(NotificationTest)
#include "notification_test.moc"
