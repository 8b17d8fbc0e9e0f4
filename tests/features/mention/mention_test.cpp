// Mentions against the in-process devserver: the told user's stream (newest
// first, a mention of oneself included), the view model's states around a
// write, and two writes of the same mention giving two rows.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/mention/repositories/mention_repository.h"
#include "features/mention/view_models/mention_view_model.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/backend/settle.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>
#include <QUuid>

using namespace vantorel;
using namespace vantorel::mention;
using namespace vantorel::testing;

namespace {

// Follows mentions from a write to the stream of the person told, with a real server in between.
// Ann is signed in to the app, so her stream and view model run through the app's client, while
// Bob writes through a client of his own. Each test builds a fresh container, but the database is
// shared and keeps its rows from test to test. The stream test needs Ann's stream empty at its
// start, so it has to stay the first one; the others do not depend on earlier rows.
constexpr int kWaitMs = 15000;

// Gives a task without a result a true to return once it is done. A failure inside passes through
// co_await to the caller, so true is not reached then. The task is taken by value and so lives in
// this coroutine's frame while it runs.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

class MentionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob;
    // Declared after the harness, so it is destroyed before it.
    std::unique_ptr<backend::BackendClient> bobClient;
    QString noteId, annComment;

private slots:
    void initTestCase()
    {
        // QFAIL ends the set-up with the harness's own message, and Qt Test then runs none of the
        // tests.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        bobClient = harness->userClient(bob);
        noteId = harness->sql(QStringLiteral("insert into notes (title, content, creator_id, sharing_type, is_shared, can_fork) "
                                             "values ('n', '[]', $1, 'public', true, true) returning id"), {ann.id}).text(0, 0);
        // The comment is Ann's, which makes her the one told when somebody answers it.
        annComment = harness->sql(QStringLiteral("insert into note_comments (note_id, creator_id, content) "
                                                 "values ($1, $2, 'hello') returning id"), {noteId, ann.id}).text(0, 0);
        QVERIFY(connectApp(*harness));
        await(testing::appClient().auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
    }
    void cleanupTestCase() { testing::disconnectApp(); }

    void streamIsNewestFirstAndIncludesOwnReplies()
    {
        testing::AppContainer container;
        MentionRepository bobRepo(*bobClient);
        const QDateTime now = QDateTime::currentDateTime();
        MentionModel older = MentionViewModel::newMention(noteId, annComment, QStringLiteral("older"), bob.id, QString(), {});
        // Dated a minute back, so the order does not hang on how fast the two mentions are made.
        older.createdAt = now.addSecs(-60);
        MentionModel newer = MentionViewModel::newMention(noteId, annComment, QStringLiteral("newer"), bob.id, QString(),
                                                          {.isAnonymous = true, .anonymousName = QStringLiteral("익명")});
        // The newer one is written first: sorting by latest insertion would give older, newer, and
        // sorting by creation time gives newer, older.
        await(finished(bobRepo.createMention(newer)));
        await(finished(bobRepo.createMention(older)));

        // Keeps each list the stream delivers, contents only; states without a value are passed
        // over. It is declared before the subscription, so it outlives the callback that writes to
        // it.
        QList<QStringList> seen;
        const state::Subscription sub = container.listen(mentionStreamProvider(ann.id), [&](const auto& value) {
            if (const auto* list = value.valueOrNull()) {
                QStringList contents;
                for (const MentionModel& m : *list)
                    contents << m.content;
                seen << contents;
            }
        });
        container.read(mentionStreamProvider(ann.id));
        QVERIFY(waitFor([&] { return !seen.isEmpty(); }, kWaitMs));
        QCOMPARE(seen.last(), (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));
        const MentionModel first = container.read(mentionStreamProvider(ann.id)).value().first();
        // Neither mention was given Ann's id, just the id of her comment.
        QCOMPARE(first.toUserId, ann.id); // filled in by the server
        QVERIFY(first.isAnonymous);
        QCOMPARE(first.anonymousName, std::optional<QString>(QStringLiteral("익명")));
        QVERIFY(!first.isRead);

        // Ann answers her own comment: the mention reaches her own stream.
        auto& vm = container.notifier(mentionProvider);
        await(vm.createMention(noteId, annComment, QStringLiteral("self"), ann.id, ann.id));
        // Bob's two mentions and this one make 3. The list of snapshots is known not to be empty
        // by now, so last() may be called.
        QVERIFY(waitFor([&] { return seen.last().size() == 3; }, kWaitMs));
        QCOMPARE(seen.last().first(), QStringLiteral("self"));
        QVERIFY(container.read(mentionProvider).hasValue());
        QVERIFY(!container.read(mentionProvider).hasError());
    }

    void sameMentionTwiceGivesTwoRows()
    {
        testing::AppContainer container;
        auto& vm = container.notifier(mentionProvider);
        // Earlier tests leave rows behind, so the total is compared with this count and not with a
        // fixed number.
        const auto before = harness->sql(QStringLiteral("select count(*) from mentions")).text(0, 0).toInt();
        await(vm.createMention(noteId, annComment, QStringLiteral("twice"), ann.id, ann.id));
        await(vm.createMention(noteId, annComment, QStringLiteral("twice"), ann.id, ann.id));
        // Counting distinct ids shows that the second write made a row of its own and did not
        // replace the first.
        const auto rows = harness->sql(QStringLiteral("select count(distinct id) from mentions where content = 'twice'"));
        QCOMPARE(rows.text(0, 0).toInt(), 2);
        QCOMPARE(harness->sql(QStringLiteral("select count(*) from mentions")).text(0, 0).toInt(), before + 2);
    }

    void aFailedWriteLeavesTheErrorState()
    {
        testing::AppContainer container;
        auto& vm = container.notifier(mentionProvider);
        // Well formed as an id, but no comment has it, so the write is refused.
        const QString unknownComment = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // settle() keeps the failure as a value, so the test can go on to look at the state.
        const auto failed = settle(finished(vm.createMention(noteId, unknownComment, QStringLiteral("x"), ann.id, ann.id)));
        QVERIFY(!failed.ok());
        QVERIFY(container.read(mentionProvider).hasError());

        // The task is held without awaiting it: the state must change to loading, replacing the
        // old error, as soon as the call is made.
        auto next = vm.createMention(noteId, annComment, QStringLiteral("again"), ann.id, ann.id);
        QVERIFY(container.read(mentionProvider).isLoading());
        await(finished(std::move(next)));
        QVERIFY(!container.read(mentionProvider).hasError());
    }
};

QTEST_GUILESS_MAIN(MentionTest)
#include "mention_test.moc"
