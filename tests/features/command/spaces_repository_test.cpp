// The spaces repository against the devserver with three accounts: what each
// may list, members, deleting a space with its folder (only by its owner),
// deleting one item, downloads, the writes of the content flows, and the row
// rules of the match procedure.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "backend/storage/storage_client.h"
#include "features/command/repo/spaces_repository.h"
#include "support/backend/backend_harness.h"
#include "support/backend/settle.h"

#include <QJsonArray>
#include <QTest>

using namespace vantorel;
using command::SpaceModel;
using command::SpacesRepository;
using testing::await;
using testing::errorOf;
using testing::fails;

namespace {
// Accounts are created and signed in with the same password, so both steps read it from here.
const QString password = QStringLiteral("password-123");
} // namespace

// Each account has its own client and repository, so a test can try the same call as owner, member
// or stranger, then check the outcome through harness->sql, outside those sessions. The database
// is shared by all tests and is not emptied between them: later tests count by space id, while
// listingOrder expects exact lists and has to stay first.
class SpacesRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    testing::TestUser ann, bob, cy;
    // Members are destroyed in reverse order, so the repositories go before the clients they were
    // built on, and the clients before the harness.
    std::unique_ptr<backend::BackendClient> annClient, bobClient, cyClient;
    std::unique_ptr<SpacesRepository> annRepo, bobRepo, cyRepo;
    // Shared by all owners and by contentFlowWrites, so no two spaces of a run get the same
    // storage id.
    int spaceCounter = 0;

    // Inserts the space by SQL and returns its id, so these tests do not depend on insertSpace,
    // which contentFlowWrites checks separately.
    QString addSpace(const testing::TestUser& owner, const QString& title, const QString& visibility)
    {
        // The counter is raised before use: the first space gets a storage id ending in _1001, the
        // next _1002, whoever owns them.
        const QString storage = QStringLiteral("user_%1_%2").arg(owner.id).arg(1000 + ++spaceCounter);
        return harness
            ->sql(QStringLiteral("insert into public.spaces (title, storage_id, owner_id, visibility) "
                                 "values ($1, $2, $3::uuid, $4) returning id"),
                  {title, storage, owner.id, visibility})
            .text(0, 0);
    }
    QString storageOf(const QString& spaceId)
    {
        return harness->sql(QStringLiteral("select storage_id from public.spaces where id = $1::uuid"), {spaceId}).text(0, 0);
    }
    void addMembership(const QString& spaceId, const testing::TestUser& user)
    {
        // No role is given, so the column's default applies; the role that addMember writes is
        // checked in membersOnce.
        harness->sql(QStringLiteral("insert into public.space_members (space_id, user_id) values ($1::uuid, $2::uuid)"),
                     {spaceId, user.id});
    }
    // One item with one chunk whose embedding is `value` in every dimension.
    void addItem(const QString& spaceId, const QString& fileId, const QString& content, double value = 0.1)
    {
        // The file name is derived in SQL from the id: f1 becomes f1.txt.
        harness->sql(QStringLiteral("insert into public.space_files (file_id, space_id, file_name, file_ext, status) "
                                    "values ($1, $2::uuid, $1 || '.txt', 'txt', 'processed')"),
                     {fileId, spaceId});
        // The array has 1536 entries, as many as the query vector in matchNeverCrossesSpaces. The
        // value travels as text and is cast to real by the database.
        harness->sql(QStringLiteral("insert into public.space_documents (space_id, file_id, content, embedding) "
                                    "values ($1::uuid, $2, $3, array_fill($4::real, array[1536]))"),
                     {spaceId, fileId, content, QString::number(value)});
    }
    // For queries with one parameter and one number as the answer; the result arrives as text and
    // is converted.
    int count(const QString& sql, const QString& arg)
    {
        return harness->sql(sql, {arg}).text(0, 0).toInt();
    }
    int objectsUnder(const QString& storageId)
    {
        // Counts the rows of the storage table itself, so objects that a user's own listing might
        // leave out are counted too. The slash before the wildcard keeps a folder ending in _1001
        // from also counting one ending in _10010.
        return count(QStringLiteral("select count(*) from storage.objects where bucket_id = 'space_files' "
                                    "and name like $1 || '/%'"),
                     storageId);
    }
    // Keeps the order of the list, which listingOrder relies on.
    QStringList idsOf(const QList<SpaceModel>& spaces)
    {
        QStringList ids;
        for (const SpaceModel& s : spaces)
            ids.append(s.id);
        return ids;
    }

private slots:
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        // An account and its row in public.users are separate things, which is why cy can sign in
        // and own spaces without a profile.
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        cy = harness->createUser(QStringLiteral("cy@example.com"), password);
        for (const auto& [user, name] : {std::pair{&ann, "ann"}, {&bob, "bob"}}) // cy has no profile row
            harness->sql(QStringLiteral("insert into public.users (id, email, user_name) values ($1::uuid, $2, $3)"),
                         {user->id, user->email, QString::fromUtf8(name)});
        annClient = harness->signedInClient(ann, password);
        bobClient = harness->signedInClient(bob, password);
        cyClient = harness->signedInClient(cy, password);
        annRepo = std::make_unique<SpacesRepository>(*annClient);
        bobRepo = std::make_unique<SpacesRepository>(*bobClient);
        cyRepo = std::make_unique<SpacesRepository>(*cyClient);
    }

    // Nothing around: an empty list. Then own first, members-only spaces of
    // others with a membership next, public spaces of others last; a private
    // space never, even with a membership; the own public space once.
    void listingOrder()
    {
        // Holds while no space exists yet: any public space made earlier would appear in cy's
        // list.
        QVERIFY(await(cyRepo->getUserSpaces(cy.id)).isEmpty());
        const QString annPrivate = addSpace(ann, "a-private", "private");
        const QString annPublic = addSpace(ann, "a-public", "public");
        const QString bobMembers = addSpace(bob, "b-members", "members_only");
        const QString bobPrivate = addSpace(bob, "b-private", "private");
        const QString bobPublic = addSpace(bob, "b-public", "public");
        const QString cyMembers = addSpace(cy, "c-members", "members_only");
        // Ann joins one space she should see and one she should not, so membership alone is shown
        // not to open a private space. Cy joins the first as well, to give it two members.
        addMembership(bobMembers, ann);
        addMembership(bobPrivate, ann);
        addMembership(bobMembers, cy);

        const QList<SpaceModel> spaces = await(annRepo->getUserSpaces(ann.id));
        const QStringList ids = idsOf(spaces);
        // Six spaces exist and four are expected: ann's two, bob's members-only one and bob's
        // public one. The exact size also rules out duplicates.
        QCOMPARE(ids.size(), 4);
        // Ann's own two are compared as a set, since their order between themselves is not part of
        // the rule; the two after them have fixed places.
        QCOMPARE(QSet<QString>(ids.begin(), ids.begin() + 2), (QSet<QString>{annPrivate, annPublic}));
        QCOMPARE(ids.mid(2), (QStringList{bobMembers, bobPublic}));
        // Index 2 is bobMembers by the comparison above. The list must carry the other members
        // too, not just the caller.
        QCOMPARE(QSet<QString>(spaces[2].members.begin(), spaces[2].members.end()), (QSet<QString>{ann.id, cy.id}));
        QVERIFY(!ids.contains(bobPrivate) && !ids.contains(cyMembers));

        // The detail read brings the members too; a space the caller cannot see fails.
        QCOMPARE(await(annRepo->getSpaceById(bobMembers)).title, QStringLiteral("b-members"));
        // settle hands back the outcome with its error, so a refused read can be checked as a
        // value.
        QVERIFY(testing::settle(annRepo->getSpaceById(cyMembers)).error.has_value());
    }

    // addMember twice leaves one row with role "member"; removeMember deletes it;
    // a non-owner cannot add anybody.
    void membersOnce()
    {
        const QString space = addSpace(ann, "team", "members_only");
        await(annRepo->addMember(space, bob.id));
        // The repeat must complete without an error, not just leave the table as it was.
        await(annRepo->addMember(space, bob.id));
        QCOMPARE(count(QStringLiteral("select count(*) from public.space_members where space_id = $1::uuid"), space), 1);
        QCOMPARE(harness->sql(QStringLiteral("select role from public.space_members where space_id = $1::uuid"), {space}).text(0, 0),
                 QStringLiteral("member"));
        // Cy tries to join by adding himself; only the owner's call two lines later brings him in.
        QVERIFY(fails(cyRepo->addMember(space, cy.id)));

        await(annRepo->addMember(space, cy.id));
        const QList<QJsonObject> members = await(annRepo->getMembers(space));
        QCOMPARE(members.size(), 2);
        // Keyed by user id, because the order in which members are returned is not assumed.
        QHash<QString, QJsonObject> profiles;
        for (const QJsonObject& m : members) {
            QCOMPARE(m.value("role").toString(), QStringLiteral("member"));
            profiles.insert(m.value("user_id").toString(), m.value("users").toObject());
        }
        QCOMPARE(profiles[bob.id].value("user_name").toString(), QStringLiteral("bob"));
        QCOMPARE(profiles[bob.id].value("email").toString(), bob.email);
        QCOMPARE(profiles[cy.id].value("user_name").toString(), QStringLiteral("Unknown User"));
        QCOMPARE(profiles[cy.id].value("email").toString(), QString());
        QVERIFY(profiles[cy.id].value("avatar_url").isNull());
        QCOMPARE(profiles[cy.id].value("has_avatar").toBool(), false);

        await(annRepo->removeMember(space, bob.id));
        // Two members minus bob leaves cy's row, so the removal did not empty the space.
        QCOMPARE(count(QStringLiteral("select count(*) from public.space_members where space_id = $1::uuid"), space), 1);
    }

    void updateWritesAndEmptyChangesNothing()
    {
        const QString space = addSpace(ann, "before", "private");
        // An empty change set has to finish without an error; the real update follows on the same
        // space.
        await(annRepo->updateSpace(space, {}));
        await(annRepo->updateSpace(space, {{"title", "after"}, {"visibility", "public"}}));
        QCOMPARE(await(annRepo->getSpaceById(space)).title, QStringLiteral("after"));
        // Read as bob on purpose: while the space was private he could not have fetched it, so
        // this proves that the new visibility is in force and not merely stored.
        QCOMPARE(await(bobRepo->getSpaceById(space)).visibility, QStringLiteral("public"));
    }

    // 150 objects (more than one listing page), an item and its chunk: the
    // owner's delete leaves no object and no row. Before it, another user's
    // delete of the same space changes nothing.
    void deleteSpaceWithItsFolder()
    {
        // The space is public and bob is made a member, so his failed delete below is a matter of
        // ownership and not of being unable to see it.
        const QString space = addSpace(ann, "big", "public");
        const QString storage = storageOf(space);
        addMembership(space, bob);
        addItem(space, "f1", "chunk");
        const backend::BucketApi files = annClient->storage().from("space_files");
        // Numbers are padded to three digits, giving names from 000_obj to 149_obj.
        for (int i = 0; i < 150; ++i)
            await(files.upload(QStringLiteral("%1/%2_obj").arg(storage).arg(i, 3, 10, QLatin1Char('0')), "x"));
        // Confirms the starting point; without it, a count of 0 after the delete could also mean
        // that nothing had been uploaded.
        QCOMPARE(objectsUnder(storage), 150);

        // The objects are counted again after the refusal: a delete that emptied the folder before
        // finding out that the caller is not the owner would fail here.
        QVERIFY(fails(bobRepo->deleteSpace(space)));
        QCOMPARE(objectsUnder(storage), 150);
        QCOMPARE(count(QStringLiteral("select count(*) from public.spaces where id = $1::uuid"), space), 1);

        await(annRepo->deleteSpace(space));
        QCOMPARE(objectsUnder(storage), 0);
        for (const char* table : {"spaces", "space_members", "space_files", "space_documents"}) {
            // The space's own table is keyed by id, the three dependent ones by space_id.
            const QString column = QString::fromLatin1(table) == QLatin1String("spaces") ? "id" : "space_id";
            // Table and column names cannot be bound as SQL parameters, so they are put into the
            // text from the fixed list above, while the id stays a parameter.
            QCOMPARE(count(QStringLiteral("select count(*) from public.%1 where %2 = $1::uuid").arg(table, column), space), 0);
        }
        // A space that is gone fails.
        QVERIFY(fails(annRepo->deleteSpace(space)));
    }

    // One item: its object, chunk and row go; an unknown id touches no row.
    void deleteOneItemAndDownloads()
    {
        const QString space = addSpace(ann, "items", "private");
        const QString storage = storageOf(space);
        addItem(space, "keep", "stays");
        addItem(space, "gone", "goes");
        const backend::BucketApi files = annClient->storage().from("space_files");
        // Objects are named by file id inside the space's folder, the same id as in the item's
        // row; the delete below uses it to find both.
        await(files.upload(storage + "/keep", "K"));
        await(files.upload(storage + "/gone", "G"));

        QCOMPARE(await(annRepo->downloadFile(storage, "gone")), std::optional<QByteArray>("G"));
        // A missing object is an empty optional and not an error. Bob's attempt on a private space
        // gives the same answer, so a caller cannot tell absent from unreadable.
        QCOMPARE(await(annRepo->downloadFile(storage, "missing")), std::optional<QByteArray>());
        QCOMPARE(await(bobRepo->downloadFile(storage, "keep")), std::optional<QByteArray>()); // private space

        // An unknown id completes quietly; both rows must still be there afterwards.
        await(annRepo->deleteSpaceFile(space, storage, "unknown"));
        QCOMPARE(count(QStringLiteral("select count(*) from public.space_files where space_id = $1::uuid"), space), 2);

        await(annRepo->deleteSpaceFile(space, storage, "gone"));
        // Object, chunk and row are counted separately, since each is stored in its own place and
        // one could be left behind without the others showing it.
        QCOMPARE(objectsUnder(storage), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from public.space_documents where space_id = $1::uuid"), space), 1);
        const QJsonArray infos = await(annRepo->getSpaceFileInfos(space));
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos[0].toObject().value("file_id").toString(), QStringLiteral("keep"));
        QCOMPARE(infos[0].toObject().value("status").toString(), QStringLiteral("processed"));
    }

    // Only the owner's delete counts, and it reaches only the space named.
    void deleteFileFailsForOthersAndStaysInItsSpace()
    {
        // Public, so bob can read the item he then fails to delete.
        const QString open = addSpace(ann, "open-items", "public");
        const QString other = addSpace(ann, "other-items", "private");
        // The same file id is used in two spaces, so a delete that matched on the file id alone
        // would also take the row in the other space.
        addItem(open, "same", "here");
        addItem(other, "same", "there");
        const QString rows = QStringLiteral("select count(*) from public.space_files where space_id = $1::uuid");

        QVERIFY(fails(bobRepo->deleteSpaceFile(open, storageOf(open), "same")));
        QCOMPARE(count(rows, open), 1);

        // No object was uploaded for this item, so a missing object must not stop the row from
        // being deleted.
        await(annRepo->deleteSpaceFile(open, storageOf(open), "same"));
        QCOMPARE(count(rows, open), 0);
        QCOMPARE(count(rows, other), 1);
    }

    // The content flows' writes, each by the owner only: a new space, an item
    // row and its status, the settings by the space's folder, the stored
    // object (removed only when it is gone), and an item's chunks and row.
    void contentFlowWrites()
    {
        // Drawn from the counter that addSpace uses, but starting at 2000, because this space is
        // created through the repository and not by SQL.
        const QString storage = QStringLiteral("user_%1_%2").arg(ann.id).arg(2000 + ++spaceCounter);
        const QJsonObject draft{{"title", "임시 공간"}, {"storage_id", storage}, {"owner_id", ann.id}, {"visibility", "private"}};
        // The draft names ann as the owner, so bob is refused for creating a space on her behalf.
        // The same draft then works for ann.
        QVERIFY(fails(bobRepo->insertSpace(draft)));
        const QString space = await(annRepo->insertSpace(draft));
        QCOMPARE(storageOf(space), storage);

        // The helper builds the basic columns; optional ones such as the title are added to the
        // object before it is inserted.
        QJsonObject item = SpacesRepository::spaceFileRow("f-1", space, "보고서.pdf", "pdf", "pending");
        item.insert("title", "제목");
        QVERIFY(fails(bobRepo->insertSpaceFile(SpacesRepository::spaceFileRow("f-2", space, "b.txt", "txt", "pending"))));
        await(annRepo->insertSpaceFile(item));
        QCOMPARE(await(annRepo->getFileStatus("f-1")), std::optional<QString>("pending"));
        // An update that matches no row finishes without an error, unlike the refused inserts
        // above, so success here does not mean that something was written.
        await(bobRepo->setFileStatus(space, "f-1", "error")); // matches no row of bob's
        await(annRepo->setFileStatus(space, "f-1", "processed"));
        QCOMPARE(await(annRepo->getFileStatus("f-1")), std::optional<QString>("processed"));
        // No such item is an empty optional, distinct from any status text.
        QCOMPARE(await(annRepo->getFileStatus("unknown")), std::optional<QString>());
        QCOMPARE(await(annRepo->getFileNames(space)), QStringList{"보고서.pdf"});
        // Joining with || gives NULL if either side is NULL, so this one comparison shows that the
        // title was stored and that chunks_count starts at 0.
        QCOMPARE(harness->sql("select title || '/' || chunks_count from public.space_files where file_id = 'f-1'").text(0, 0),
                 QStringLiteral("제목/0"));

        // Addressed by the folder and not by the space's id. Making the space public is also what
        // allows bob's read and download below.
        await(annRepo->updateSpaceByStorageId(storage, {{"title", "최종"}, {"visibility", "public"}}));
        QCOMPARE(await(bobRepo->getSpaceById(space)).title, QStringLiteral("최종"));

        await(annRepo->uploadFile(storage, "f-1", "PDF bytes"));
        QCOMPARE(await(bobRepo->downloadFile(storage, "f-1")), std::optional<QByteArray>("PDF bytes"));
        // Bob may read the object but not remove it. The call has to report that as an error
        // naming the full path, and the count after it shows that the object is still there.
        QCOMPARE(errorOf(bobRepo->deleteStoredFile(storage, "f-1")), QStringLiteral("저장된 파일을 삭제할 수 없습니다: ") + storage + "/f-1");
        QCOMPARE(objectsUnder(storage), 1);
        await(annRepo->deleteStoredFile(storage, "f-1"));
        QCOMPARE(objectsUnder(storage), 0);

        // The chunk is inserted by SQL, so that deleteFileRows has one to remove.
        harness->sql(QStringLiteral("insert into public.space_documents (space_id, file_id, content, embedding) "
                                    "values ($1::uuid, 'f-1', 'chunk', array_fill(0.1::real, array[1536]))"),
                     {space});
        // Clears the two tables; the stored object was already removed by deleteStoredFile, which
        // is a separate step.
        await(annRepo->deleteFileRows(space, "f-1"));
        QCOMPARE(count(QStringLiteral("select count(*) from public.space_files where space_id = $1::uuid"), space), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from public.space_documents where space_id = $1::uuid"), space), 0);
    }

    // The match procedure answers only chunks of spaces the caller may read,
    // even when the other space's id is passed.
    void matchNeverCrossesSpaces()
    {
        // One private and one public space with different owners: bob may read one of them, ann
        // both, cy not the private one.
        const QString secret = addSpace(ann, "secret", "private");
        const QString open = addSpace(bob, "open", "public");
        addItem(secret, "s", "ann's secret");
        addItem(open, "o", "bob's open text");
        QJsonArray query;
        // The query has the length and the value that addItem stores by default, so both chunks
        // match it equally well and differences in the answers come from who is asking.
        for (int i = 0; i < 1536; ++i)
            query.append(0.1);
        // Six is more than the two chunks in these spaces, so the limit cannot be what hides one
        // of them.
        const QJsonObject args{{"query_embedding", query},
                               {"match_threshold", 0.05},
                               {"match_count", 6},
                               {"space_ids", QJsonArray{secret, open}}};
        const QJsonArray forBob = await(bobClient->rpc("match_space_documents", args)).toArray();
        QCOMPARE(forBob.size(), 1);
        QCOMPARE(forBob[0].toObject().value("content").toString(), QStringLiteral("bob's open text"));
        // The counterpart to bob's single result: ann gets both chunks for the same arguments,
        // which proves that the private one does match and was withheld from bob.
        QCOMPARE(await(annClient->rpc("match_space_documents", args)).toArray().size(), 2);
        // Naming just a space that cy cannot read gives an empty array and not an error.
        QVERIFY(await(cyClient->rpc("match_space_documents", QJsonObject{{"query_embedding", query},
                                                                          {"match_threshold", 0.05},
                                                                          {"match_count", 6},
                                                                          {"space_ids", QJsonArray{secret}}}))
                    .toArray()
                    .isEmpty());
    }
};

// No widgets are involved, so a core application is enough; it supplies the event loop that the
// asynchronous calls need.
QTEST_GUILESS_MAIN(SpacesRepositoryTest)
#include "spaces_repository_test.moc"
