// The note repository against the in-process devserver with three users:
// owner-filtered reads and writes (another user's write changes nothing and
// does not fail), like counts and the one-like-per-user rule, visibility by
// sharing type, folders, links and quote counts, and the live note and link
// streams.

#include "backend/backend_client.h"
#include "features/notes/repositories/note_repository.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace vantorel;
using namespace vantorel::notes;
using namespace vantorel::testing;

namespace {

// Limit in milliseconds for every wait on a live stream in the two stream tests.
constexpr int kWaitMs = 15000;

// Builds a note that is not stored yet and leaves its id unset, which the "no id" update case
// relies on. The two flags follow from the sharing type: Private gives isShared and canFork false,
// OnlyMembers gives true and false, Public gives true for both.
NoteModel draft(const QString& creator, const QString& title, SharingType sharing = SharingType::Private,
                const QStringList& members = {})
{
    NoteModel n;
    n.title = title;
    // One insert operation closed by a newline, so the title "first" gives the text "first
    // body\n". It depends on the title alone, so a second draft() with the same title can serve as
    // the expected content.
    n.content = QJsonArray{QJsonObject{{QStringLiteral("insert"), title + QStringLiteral(" body\n")}}};
    n.creatorId = creator;
    n.createdAt = QDateTime::currentDateTime();
    n.sharingType = sharing;
    n.isShared = sharing != SharingType::Private;
    n.canFork = sharing == SharingType::Public;
    n.sharedWith = members;
    return n;
}

// A task without a result, as a value for settle().
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    // An exception from the task leaves through this co_await, so true is returned after success
    // and a failure still reaches settle().
    co_await std::move(task);
    co_return true;
}

// Collects what a stream delivers, values and errors apart, so that a test can poll the lists with
// waitFor().
template <typename T>
struct Recorder {
    QList<T> values;
    QList<Error> errors;
    // The last member is destroyed first, so the subscription goes while the lists its callbacks
    // append to still exist.
    state::StreamSubscription subscription;
    void listen(const state::Stream<T>& stream)
    {
        // Both callbacks capture this, so a Recorder must stay at its address while it listens.
        subscription = stream.listen([this](const T& v) { values.append(v); }, [this](const Error& e) { errors.append(e); });
    }
};

} // namespace

class NoteRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<BackendHarness> harness;
    TestUser ann, bob, cy;
    // Members are destroyed in reverse order: the repositories go before the clients they were
    // built on, and the clients before the harness.
    std::unique_ptr<backend::BackendClient> annClient, bobClient, cyClient;
    std::unique_ptr<NoteRepository> annRepo, bobRepo, cyRepo;

    // Gives the new note's id, or an empty string when the repository returns none.
    QString insert(NoteRepository& repo, const NoteModel& note)
    {
        const auto id = await(repo.insertNote(note));
        return id.value_or(QString());
    }
    // Reads the table through the harness rather than a repository, so the check does not depend
    // on the code under test. A missing row gives an empty string, which is how a deletion is
    // recognised.
    QString storedTitle(const QString& id)
    {
        const auto r = harness->sql(QStringLiteral("select title from notes where id = $1"), {id});
        return r.rows() ? r.text(0, 0) : QString();
    }
    int likeRows(const QString& noteId)
    {
        // count(*) yields a row even when nothing matches, so the cell can be read without a check
        // on rows().
        return harness->sql(QStringLiteral("select count(*) from note_likes where note_id = $1"), {noteId}).text(0, 0).toInt();
    }

private slots:
    void initTestCase()
    {
        // QFAIL returns from this function, so without a harness none of the users or repositories
        // below are set up.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        ann = harness->createUser(QStringLiteral("ann@example.com"));
        bob = harness->createUser(QStringLiteral("bob@example.com"));
        cy = harness->createUser(QStringLiteral("cy@example.com"));
        annClient = harness->userClient(ann);
        bobClient = harness->userClient(bob);
        cyClient = harness->userClient(cy);
        // Each repository is tied to one user's client, so which repository a test calls decides
        // who is asking; the id passed along is a separate argument.
        annRepo = std::make_unique<NoteRepository>(*annClient);
        bobRepo = std::make_unique<NoteRepository>(*bobClient);
        cyRepo = std::make_unique<NoteRepository>(*cyClient);
    }

    // Runs before every test function and every data row, which is why the tests can compare exact
    // counts. The users from initTestCase are kept, as their ids are used throughout.
    void init() { harness->sql(QStringLiteral("truncate notes, folders, note_relations, note_likes cascade")); }

    void notesAreWrittenAndReadUnderTheOwnerFilter()
    {
        // 09:30 at nine hours ahead of UTC is 00:30 UTC. The comparison below uses milliseconds
        // since the epoch, so the time may come back in another zone. Being in the past, it also
        // puts this note ahead of the second one.
        const QDateTime written(QDate(2025, 5, 1), QTime(9, 30), Qt::OffsetFromUTC, 9 * 3600);
        const QString first = insert(*annRepo, draft(ann.id, QStringLiteral("first")).copyWith({.createdAt = written}));
        const QString second = insert(*annRepo, draft(ann.id, QStringLiteral("second")));
        insert(*bobRepo, draft(bob.id, QStringLiteral("bob's")));
        QVERIFY(!first.isEmpty());

        const QList<NoteModel> mine = await(annRepo->fetchMyNotes(ann.id));
        QCOMPARE(mine.size(), 2);
        QCOMPARE(*mine[0].id, first); // oldest first
        QCOMPARE(mine[0].createdAt.toMSecsSinceEpoch(), written.toMSecsSinceEpoch());
        QCOMPARE(mine[0].content, draft(ann.id, QStringLiteral("first")).content);

        // The copy keeps the stored id, so the update attempted as Bob further down aims at Ann's
        // existing row.
        NoteModel edited = mine[1].copyWith({.title = QStringLiteral("second, edited")});
        QVERIFY(await(annRepo->updateNote(edited, ann.id))); // a row was written
        QCOMPARE(await(annRepo->getNote(second)).title, QStringLiteral("second, edited"));

        // Another user's write changes nothing, is no failure and says so.
        QVERIFY(!await(bobRepo->updateNote(edited.copyWith({.title = QStringLiteral("hijacked")}), bob.id)));
        QVERIFY(!await(bobRepo->deleteNote(second, bob.id)));
        // Checked after both of Bob's attempts: the row still exists and still has Ann's title.
        QCOMPARE(storedTitle(second), QStringLiteral("second, edited"));

        // A note without an id writes nothing.
        QVERIFY(!await(annRepo->updateNote(draft(ann.id, QStringLiteral("no id")), ann.id)));

        QVERIFY(await(annRepo->deleteNote(second, ann.id)));
        QVERIFY(storedTitle(second).isEmpty());
        // settle() hands the failure back as a result to inspect. The code is PostgREST's answer
        // when a request for a single row does not match exactly one.
        QCOMPARE(settle(annRepo->getNote(second)).code(), QStringLiteral("PGRST116"));
    }

    void visibilityFollowsTheSharingType_data()
    {
        // The enum travels through the data table as an int and is cast back in the test.
        QTest::addColumn<int>("sharing");
        QTest::addColumn<bool>("bobSees");
        QTest::addColumn<bool>("cySees");
        QTest::newRow("private") << int(SharingType::Private) << false << false;
        QTest::newRow("only members (bob)") << int(SharingType::OnlyMembers) << true << false;
        QTest::newRow("public") << int(SharingType::Public) << true << true;
    }
    void visibilityFollowsTheSharingType()
    {
        QFETCH(int, sharing);
        QFETCH(bool, bobSees);
        QFETCH(bool, cySees);
        const auto type = SharingType(sharing);
        // Members are named for the OnlyMembers row alone, so in the public row Bob's access comes
        // from the sharing type and not from a member list.
        const QStringList members = type == SharingType::OnlyMembers ? QStringList{bob.id} : QStringList{};
        const QString id = insert(*annRepo, draft(ann.id, QStringLiteral("shared?"), type, members));
        QCOMPARE(await(bobRepo->fetchAllAccessibleNotes()).size(), bobSees ? 1 : 0);
        QCOMPARE(await(cyRepo->fetchAllAccessibleNotes()).size(), cySees ? 1 : 0);
        // Reading by id is checked as well as listing, since a note left out of the list must also
        // be refused when its id is known.
        QCOMPARE(settle(bobRepo->getNote(id)).ok(), bobSees);
        QCOMPARE(settle(cyRepo->getNote(id)).ok(), cySees);
        QCOMPARE(await(annRepo->fetchAllAccessibleNotes()).size(), 1);
        if (type == SharingType::OnlyMembers)
            QCOMPARE(await(bobRepo->getNote(id)).sharedWith, QStringList{bob.id});
    }

    void likesAreOnePerUserAndCounted()
    {
        const QString id = insert(*annRepo, draft(ann.id, QStringLiteral("liked"), SharingType::Public));
        // The result is the state after the toggle: true when the note is now liked, false when
        // the like was taken back.
        QCOMPARE(await(bobRepo->toggleNoteLike(id, bob.id)), true);
        QCOMPARE(await(cyRepo->toggleNoteLike(id, cy.id)), true);
        QVERIFY(await(bobRepo->hasUserLikedNote(id, bob.id)));

        QCOMPARE(await(annRepo->fetchMyNotes(ann.id)).first().likesCount, 2); // embedded count
        QCOMPARE(await(annRepo->getNote(id)).likesCount, 2);                  // stored count

        QCOMPARE(await(bobRepo->toggleNoteLike(id, bob.id)), false);
        // Bob's like is gone and Cy's remains.
        QCOMPARE(likeRows(id), 1);
        QCOMPARE(await(bobRepo->fetchAllAccessibleNotes()).first().likesCount, 1);

        // Two toggles at once both find no like and both insert: still one row, no failure.
        auto t1 = bobRepo->toggleNoteLike(id, bob.id);
        // Both calls are made before either is settled. Settling the first one earlier would let
        // this one find Bob's like and remove it, leaving one row instead of two.
        auto t2 = bobRepo->toggleNoteLike(id, bob.id);
        const auto r1 = settle(std::move(t1));
        const auto r2 = settle(std::move(t2));
        QVERIFY(r1.ok() && r2.ok());
        // Cy's row plus a single one for Bob. The next toggle finds Bob's like and removes it,
        // which brings the count back to 1.
        QCOMPARE(likeRows(id), 2);
        QVERIFY(settle(bobRepo->toggleNoteLike(id, bob.id)).ok());
        QCOMPARE(likeRows(id), 1);

        // A like of a note one cannot read fails and says so.
        const QString hidden = insert(*annRepo, draft(ann.id, QStringLiteral("private")));
        QVERIFY(!settle(cyRepo->toggleNoteLike(hidden, cy.id)).ok());
    }

    void foldersStayWithTheirOwner()
    {
        FolderModel top{std::nullopt, ann.id, QStringLiteral("Top"), QDateTime::currentDateTime(), std::nullopt};
        const QString topId = await(annRepo->insertFolder(top)).value_or(QString());
        const QString childId = await(annRepo->insertFolder(top.copyWith({.folderName = QStringLiteral("Child")}))).value_or(QString());
        await(annRepo->updateFolderParent(childId, topId, ann.id));
        // top never receives an id of its own, so the copy has to supply the one returned by the
        // insert.
        await(annRepo->updateFolder(top.copyWith({.id = topId, .folderName = QStringLiteral("Renamed")}), ann.id));

        // Bob's calls finish without an error; that they had no effect shows below, where Ann
        // still has both folders and Child still has its parent.
        QVERIFY(settle(finished(bobRepo->updateFolderParent(childId, std::nullopt, bob.id))).ok());
        QVERIFY(settle(finished(bobRepo->deleteFolder(topId, bob.id))).ok());
        QVERIFY(await(bobRepo->fetchMyFolders(bob.id)).isEmpty());

        QList<FolderModel> folders = await(annRepo->fetchMyFolders(ann.id));
        QCOMPARE(folders.size(), 2);
        QCOMPARE(folders[0].folderName, QStringLiteral("Renamed"));
        QCOMPARE(folders[1].parentId, std::optional<QString>(topId));

        // nullopt clears the parent. Child is detached before Top is deleted, so the one folder
        // left is Child, without a parent.
        await(annRepo->updateFolderParent(childId, std::nullopt, ann.id));
        await(annRepo->deleteFolder(topId, ann.id));
        folders = await(annRepo->fetchMyFolders(ann.id));
        QCOMPARE(folders.size(), 1);
        QVERIFY(!folders[0].parentId);
    }

    void linksAndQuoteCounts()
    {
        // The sources differ in visibility on purpose: Ann's is private and Cy's is public, so the
        // quote count of the same target depends on who asks.
        const QString target = insert(*annRepo, draft(ann.id, QStringLiteral("target"), SharingType::Public));
        const QString annSource = insert(*annRepo, draft(ann.id, QStringLiteral("ann source")));
        const QString cySource = insert(*cyRepo, draft(cy.id, QStringLiteral("cy source"), SharingType::Public));
        await(annRepo->createNoteRelation({std::nullopt, annSource, target, ann.id}));
        await(cyRepo->createNoteRelation({std::nullopt, cySource, target, cy.id}));
        // A link written into someone else's note is refused; the failure is swallowed.
        QVERIFY(settle(finished(bobRepo->createNoteRelation({std::nullopt, annSource, target, bob.id}))).ok());

        // Two links point at the target, but the one Cy created is not in Ann's result. The next
        // check finds Ann's link from its source end, so a note matches at either end.
        QCOMPARE(await(annRepo->getRelationsNote(target, ann.id)).size(), 1);
        QCOMPARE(await(annRepo->getRelationsNote(annSource, ann.id)).size(), 1);
        // Bob reads cy's public source note, not ann's private one.
        QCOMPARE(await(bobRepo->getQuotesCount(target)), 1);
        // Ann can read both sources, her own private note and Cy's public one.
        QCOMPARE(await(annRepo->getQuotesCount(target)), 2);

        TestUser expired = ann;
        expired.accessToken = harness->mintToken(ann, -60);
        auto expiredClient = harness->userClient(expired);
        // With an expired token the count that was 2 comes back as 0, not as a failure, so 0 alone
        // does not prove that a note is unquoted. The temporary repository lives until the end of
        // the full expression, past the await.
        QCOMPARE(await(NoteRepository(*expiredClient).getQuotesCount(target)), 0);

        // The arguments are the user, then source, then target. Ann's link goes and Cy's stays, so
        // 2 becomes 1.
        await(annRepo->deleteNoteRelation(ann.id, annSource, target));
        QCOMPARE(await(annRepo->getQuotesCount(target)), 1);
    }

    void linkStreamFollowsChanges()
    {
        const QString a = insert(*annRepo, draft(ann.id, QStringLiteral("a")));
        const QString b = insert(*annRepo, draft(ann.id, QStringLiteral("b")));
        Recorder<QList<NoteRelationModel>> r;
        r.listen(annRepo->fetchNoteRelations(ann.id));
        // The first list must arrive before the link is created, so that the later one is seen as
        // a change. It also makes the calls to last() below valid, since last() needs a non-empty
        // list.
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        QVERIFY(r.values.last().isEmpty());
        await(annRepo->createNoteRelation({std::nullopt, a, b, ann.id}));
        // Every value is a whole list of links and not a difference, so the last one is enough to
        // judge the current state.
        QVERIFY(waitFor([&] { return !r.values.last().isEmpty(); }, kWaitMs));
        QCOMPARE(r.values.last().first().targetNoteId, b);
        await(annRepo->deleteNote(b, ann.id)); // links to a deleted note go with it
        QVERIFY(waitFor([&] { return r.values.last().isEmpty(); }, kWaitMs));
        QVERIFY(r.errors.isEmpty());
    }

    void noteStreamReportsNotFoundAfterDelete()
    {
        // Public, because Bob is the one who follows the note while Ann changes it.
        const QString id = insert(*annRepo, draft(ann.id, QStringLiteral("live"), SharingType::Public));
        Recorder<NoteModel> r;
        r.listen(bobRepo->streamNote(id));
        QVERIFY(waitFor([&] { return !r.values.isEmpty(); }, kWaitMs));
        QCOMPARE(r.values.last().title, QStringLiteral("live"));

        // Starts from the stored note, so the update carries its id and the fields that are not
        // being changed.
        await(annRepo->updateNote(await(annRepo->getNote(id)).copyWith({.title = QStringLiteral("live, edited")}), ann.id));
        QVERIFY(waitFor([&] { return r.values.last().title == QStringLiteral("live, edited"); }, kWaitMs));

        await(annRepo->deleteNote(id, ann.id));
        // The deletion arrives through the error callback, not as another value.
        QVERIFY(waitFor([&] { return !r.errors.isEmpty(); }, kWaitMs));
        QCOMPARE(r.errors.last().message(), QStringLiteral("Note not found"));
    }
};

// Runs the tests under a QCoreApplication, which gives them an event loop without needing a
// display.
QTEST_GUILESS_MAIN(NoteRepositoryTest)
#include "note_repository_test.moc"
