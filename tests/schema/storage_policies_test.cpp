// Who may upload, download, replace and remove objects of each bucket. The statements are
// the ones a storage server runs on storage.objects as the caller, in the caller's transaction.
#include "schema_world.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

// Seeds a few storage objects, then runs one statement per table row as a given caller and
// compares the outcome with the expected permission. The set-up creates one shared SchemaWorld,
// three spaces owned by A and seven objects, and the test functions read that same state. Names in
// the tables hold placeholders that path() turns into real ids. The access rows change the stored
// objects and build on each other, so their order matters. A refusal may show up either as no
// affected rows or as a permission error, and the stored rows are counted afterwards to confirm
// it.
class StoragePoliciesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SchemaWorld> world;
    QHash<QString, QString> storageIds; // "private", "members", "public" → storage id of A's space

    // "<A>/x" → A's id in place of the placeholder; "<private>/f" → that space's storage id.
    QString path(QString p) const
    {
        // The brackets are part of the searched text, so a bare letter in a file name stays as it
        // is. replace() changes each occurrence: "<A>/<A>_a b.pdf" gets A's id both as folder and
        // in the file name.
        for (const QString& who : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            p.replace(QStringLiteral("<%1>").arg(who), world->id(who));
        // The map's keys double as placeholder names, so this has an effect only after
        // initTestCase has filled storageIds.
        for (auto it = storageIds.cbegin(); it != storageIds.cend(); ++it)
            p.replace(QStringLiteral("<%1>").arg(it.key()), it.value());
        return p;
    }

private slots:
    void initTestCase()
    {
        // QFAIL records the failure and returns from the set-up. Qt Test then skips the test
        // functions, which would otherwise use a null world.
        try {
            world = std::make_unique<SchemaWorld>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        const QString a = world->id(QStringLiteral("A"));
        const QList<std::pair<QString, QString>> spaces = {{QStringLiteral("private"), QStringLiteral("private")},
                                                           {QStringLiteral("members"), QStringLiteral("members_only")},
                                                           {QStringLiteral("public"), QStringLiteral("public")}};
        int n = 0;
        for (const auto& [key, visibility] : spaces) {
            // The counter keeps the three storage ids apart: they end in 1715000000000,
            // 1715000000001 and 1715000000002.
            const QString storageId = QStringLiteral("user_%1_%2").arg(a).arg(1715000000000 + n++);
            // A space has two identifiers. The returned row id is what the membership table refers
            // to, while the storage id is the folder name that object paths start with.
            const QString space = world->scalar(QStringLiteral("insert into public.spaces (storage_id, owner_id, visibility) "
                                                               "values ($1, $2::uuid, $3) returning id"),
                                                {storageId, a, visibility});
            storageIds.insert(key, storageId);
            // B joins the private and the members space, so a refused download from the private
            // one shows that membership alone does not open it. The public space gets no members,
            // so C's access there has to come from its visibility.
            if (key != QStringLiteral("public"))
                world->harness().sql(QStringLiteral("insert into public.space_members (space_id, user_id) values ($1, $2)"),
                                     {space, world->id(QStringLiteral("B"))});
        }
        // Bucket and name are joined with '|', which therefore must not occur in either part. The
        // PDF name holds a space on purpose of the rows below, which ask for it by exactly this
        // name.
        const QStringList objects = {QStringLiteral("avatars|<A>/avatar_<A>"), QStringLiteral("note-images|<A>/1715000000000.png"),
                                     QStringLiteral("board_images|<A>/1715000000000"), QStringLiteral("pdf-documents|<A>/<A>_a b.pdf"),
                                     QStringLiteral("space_files|<private>/f1"), QStringLiteral("space_files|<members>/f1"),
                                     QStringLiteral("space_files|<public>/f1")};
        for (const QString& object : objects) {
            const QStringList parts = object.split(QLatin1Char('|'));
            world->harness().sql(QStringLiteral("insert into storage.objects (bucket_id, name, owner) values ($1, $2, $3)"),
                                 {parts[0], path(parts[1]), a});
        }
    }

    void bucketsArePublicOrPrivate_data()
    {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("avatars") << "avatars" << true;
        QTest::newRow("note-images") << "note-images" << true;
        QTest::newRow("board_images") << "board_images" << true;
        QTest::newRow("pdf-documents") << "pdf-documents" << false;
        QTest::newRow("space_files") << "space_files" << false;
    }
    void bucketsArePublicOrPrivate()
    {
        QFETCH(QString, bucket);
        QFETCH(bool, isPublic);
        // The value comes back as PostgreSQL's text form of a boolean, "t" or "f", and is compared
        // as a string.
        QCOMPARE(world->scalar(QStringLiteral("select public from storage.buckets where id = $1"), {bucket}),
                 isPublic ? QStringLiteral("t") : QStringLiteral("f"));
    }

    // The rows run from top to bottom against the same objects, and their effects stay. A refused
    // removal expects its object to be still stored, so a row that needs an earlier upload fails
    // when it is run alone.
    void objectAccess_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("op"); // download, upload, replace, remove
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        // Users' document folders: the first path segment names the owner.
        QTest::newRow("owner downloads a PDF") << "A" << "download" << "pdf-documents" << "<A>/<A>_a b.pdf" << true;
        QTest::newRow("other downloads it") << "B" << "download" << "pdf-documents" << "<A>/<A>_a b.pdf" << false;
        QTest::newRow("anon downloads it") << "anon" << "download" << "pdf-documents" << "<A>/<A>_a b.pdf" << false;
        QTest::newRow("other removes it") << "B" << "remove" << "pdf-documents" << "<A>/<A>_a b.pdf" << false;
        QTest::newRow("other uploads into A's folder") << "B" << "upload" << "pdf-documents" << "<A>/<A>_x.pdf" << false;
        // The name has no slash, so there is no folder segment that could name an owner, although
        // it begins with B's id.
        QTest::newRow("other uploads without a folder") << "B" << "upload" << "pdf-documents" << "<B>_x.pdf" << false;
        QTest::newRow("other uploads into own folder") << "B" << "upload" << "pdf-documents" << "<B>/<B>_x.pdf" << true;
        QTest::newRow("other uploads a note image for A") << "B" << "upload" << "note-images" << "<A>/1.png" << false;
        QTest::newRow("other removes A's note image") << "B" << "remove" << "note-images" << "<A>/1715000000000.png" << false;
        // Board pictures belong to their uploader, whatever their name (new ones have no folder).
        QTest::newRow("other uploads a board image for A") << "B" << "upload" << "board_images" << "<A>/2" << false;
        // Stores the object that the next four rows work on. It must stay ahead of them.
        QTest::newRow("other uploads a plain board image") << "B" << "upload" << "board_images" << "1715000000001-b7" << true;
        // "Owner" in the row names stands for caller A, not for the object's owner: this picture
        // was uploaded by B.
        QTest::newRow("owner removes another's plain board image") << "A" << "remove" << "board_images" << "1715000000001-b7" << false;
        QTest::newRow("owner replaces another's plain board image") << "A" << "replace" << "board_images" << "1715000000001-b7" << false;
        QTest::newRow("uploader replaces a plain board image") << "B" << "replace" << "board_images" << "1715000000001-b7" << true;
        QTest::newRow("uploader removes a plain board image") << "B" << "remove" << "board_images" << "1715000000001-b7" << true;
        QTest::newRow("other replaces A's earlier board image") << "B" << "replace" << "board_images" << "<A>/1715000000000" << false;
        QTest::newRow("other removes A's earlier board image") << "B" << "remove" << "board_images" << "<A>/1715000000000" << false;
        QTest::newRow("owner replaces an earlier board image") << "A" << "replace" << "board_images" << "<A>/1715000000000" << true;
        // Has to follow the refused attempts on the same picture, since they expect it to exist.
        QTest::newRow("owner removes an earlier board image") << "A" << "remove" << "board_images" << "<A>/1715000000000" << true;
        QTest::newRow("other replaces A's avatar") << "B" << "replace" << "avatars" << "<A>/avatar_<A>" << false;
        // The trailing 2 makes a name the set-up has not stored, so the count after the refused
        // upload can be 0.
        QTest::newRow("anon uploads an avatar") << "anon" << "upload" << "avatars" << "<A>/avatar_<A>2" << false;
        QTest::newRow("owner replaces own avatar") << "A" << "replace" << "avatars" << "<A>/avatar_<A>" << true;
        // Space folders follow the space.
        QTest::newRow("member downloads from private space") << "B" << "download" << "space_files" << "<private>/f1" << false;
        QTest::newRow("member downloads from members space") << "B" << "download" << "space_files" << "<members>/f1" << true;
        QTest::newRow("other downloads from members space") << "C" << "download" << "space_files" << "<members>/f1" << false;
        QTest::newRow("other downloads from public space") << "C" << "download" << "space_files" << "<public>/f1" << true;
        QTest::newRow("member uploads into members space") << "B" << "upload" << "space_files" << "<members>/f2" << false;
        QTest::newRow("other removes from public space") << "C" << "remove" << "space_files" << "<public>/f1" << false;
        // The folder has the shape of a storage id, but the set-up created no space with that
        // number.
        QTest::newRow("upload into a folder of no space") << "A" << "upload" << "space_files" << "user_<A>_1/f1" << false;
        QTest::newRow("owner uploads into private space") << "A" << "upload" << "space_files" << "<private>/f2" << true;
        // Removes f1 for good, so the two downloads from the members space come before it.
        QTest::newRow("owner removes from members space") << "A" << "remove" << "space_files" << "<members>/f1" << true;
        // Comes last among the rows on this PDF, because the refused removal by B needs it in
        // place.
        QTest::newRow("owner removes own PDF") << "A" << "remove" << "pdf-documents" << "<A>/<A>_a b.pdf" << true;
    }
    void objectAccess()
    {
        QFETCH(QString, caller);
        QFETCH(QString, op);
        QFETCH(QString, bucket);
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        const QString object = path(name);
        // An anonymous caller has no user id. The empty string becomes null through nullif before
        // the cast; casting '' to uuid would raise a format error instead of reaching the
        // permission check.
        const QString owner = caller == QStringLiteral("anon") ? QString() : world->id(caller);
        QString refusal;
        qint64 n = 0;
        // n is the number of rows selected or changed. Upload is a plain insert and so needs a
        // name that is not stored yet, while replace is an upsert that updates the row already
        // under the same bucket and name and makes the caller its owner. The last branch, remove,
        // takes whatever op is not one of the three named before it.
        if (op == QStringLiteral("download"))
            n = world->asCaller(caller, QStringLiteral("select id from storage.objects where bucket_id = $1 and name = $2"), {bucket, object}, &refusal);
        else if (op == QStringLiteral("upload"))
            n = world->asCaller(caller, QStringLiteral("insert into storage.objects (bucket_id, name, owner) values ($1, $2, nullif($3, '')::uuid)"),
                                {bucket, object, owner}, &refusal);
        else if (op == QStringLiteral("replace"))
            n = world->asCaller(caller, QStringLiteral("insert into storage.objects (bucket_id, name, owner) values ($1, $2, nullif($3, '')::uuid) "
                                                       "on conflict (bucket_id, name) do update set updated_at = now(), owner = excluded.owner"),
                                {bucket, object, owner}, &refusal);
        else
            n = world->asCaller(caller, QStringLiteral("delete from storage.objects where bucket_id = $1 and name = $2"), {bucket, object}, &refusal);
        // Both 0 and a negative n count as refused. Row security hides rows from a select or
        // delete without an error, whereas a forbidden insert fails.
        QCOMPARE(n > 0, allowed);
        // 42501 is PostgreSQL's code for insufficient privilege. Without this check a misspelt
        // column or a violated constraint would pass as a refusal.
        if (n < 0)
            QCOMPARE(refusal, QStringLiteral("42501"));
        // Counted without naming a caller, so the result does not depend on what the caller of
        // this row may see.
        const qint64 stored = world->count(QStringLiteral("select count(*) from storage.objects where bucket_id = $1 and name = $2"), {bucket, object});
        if (op == QStringLiteral("upload"))
            QCOMPARE(stored, qint64(allowed ? 1 : 0));
        // A refused removal must leave the object behind, so such rows have to name an object that
        // exists at that point.
        if (op == QStringLiteral("remove"))
            QCOMPARE(stored, qint64(allowed ? 0 : 1));
    }
};

// Generates a main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(StoragePoliciesTest)
#include "storage_policies_test.moc"
