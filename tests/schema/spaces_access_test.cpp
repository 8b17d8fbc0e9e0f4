// Knowledge spaces and PDF chunks: who reads, who writes, what the match procedures return.
#include "schema_world.h"

#include "support/widgets/await.h"

#include <QTest>
#include <QUuid>
#include <QtMath>

using namespace vantorel;
using namespace vantorel::testing;

// The slots share one world and one set of spaces, and Qt Test runs them in declaration order,
// which matters here. visibility() expects exactly one chunk per space, so it precedes
// matchSelectsByThresholdAndCount(), which leaves a second chunk in the public space. The totals
// in that test in turn need chunkEmbeddingsHave1536Values() to come later, since it stores another
// chunk in the private space. deleteSpaceComplete() removes the public space and so follows every
// test that uses it; the PDF test brings its own document.
class SpacesAccessTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SchemaWorld> world;
    QHash<QString, QString> spaces; // "private", "members_only", "public" → id, all A's

    QString a() const { return world->id(QStringLiteral("A")); }

    // Builds the arguments of match_space_documents. The question vector (1, 0.1) is close to the
    // fixture chunks at (1, 0) and nearly orthogonal to (0, 1), so the threshold decides whether
    // the latter is found. An empty id list is passed on as an empty array.
    QJsonObject match(const QStringList& ids, int count = 6, double threshold = 0.05) const
    {
        QJsonArray spaceIds;
        for (const QString& id : ids)
            spaceIds.append(id);
        return {{QStringLiteral("query_embedding"), embedding(1, 0.1)},
                {QStringLiteral("match_threshold"), threshold},
                {QStringLiteral("match_count"), count},
                {QStringLiteral("space_ids"), spaceIds}};
    }

    // QHash has no defined order, so use this only where the order of the spaces does not matter.
    QStringList allSpaces() const { return spaces.values(); }

    // Inserts as the database owner, so the row does not depend on what the named user may write.
    // The id is made here and returned for use as pdf_id in the chunks.
    QString addPdf(const QString& owner)
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        world->harness().sql(QStringLiteral("insert into public.pdf_documents (id, file_name, file_path, storage_url, user_id) "
                                            "values ($1, 'a b.pdf', '/tmp/a b.pdf', 'x', $2)"),
                             {id, world->id(owner)});
        return id;
    }

private slots:
    // Builds the data every test relies on. QFAIL in this slot makes Qt Test skip the test
    // functions, so a world that could not be built is reported once.
    void initTestCase()
    {
        try {
            world = std::make_unique<SchemaWorld>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        int n = 0;
        for (const QString& visibility : {QStringLiteral("private"), QStringLiteral("members_only"), QStringLiteral("public")}) {
            // The title repeats the visibility, which visibility() later compares with
            // space_title. The counter n gives each storage_id its own suffix (…000, …001, …002),
            // and the id in its middle is A's, matching owner_id.
            const QString id = world->scalar(
                QStringLiteral("insert into public.spaces (title, storage_id, owner_id, visibility) "
                               "values ($1, 'user_' || $2 || '_' || $3, $2::uuid, $1) returning id"),
                {visibility, a(), QString::number(1715000000000 + n++)});
            spaces.insert(visibility, id);
            world->harness().sql(QStringLiteral("insert into public.space_files (file_id, space_id, file_name, file_ext, status) "
                                                "values ('f1', $1, 'a.pdf', 'pdf', 'processed')"), {id});
        }
        // B holds membership rows of the private and the members-only space.
        for (const QString& visibility : {QStringLiteral("private"), QStringLiteral("members_only")})
            world->harness().sql(QStringLiteral("insert into public.space_members (space_id, user_id) values ($1, $2)"),
                                 {spaces.value(visibility), world->id(QStringLiteral("B"))});
        // The owner stores one chunk per space through the bulk insert of the application.
        QJsonArray chunks;
        // One request carries the three chunks. Each has the vector (1, 0) and refers to the item
        // f1 inserted above for its space, which has to exist first.
        for (const QString& id : allSpaces())
            chunks.append(QJsonObject{{QStringLiteral("space_id"), id}, {QStringLiteral("file_id"), QStringLiteral("f1")},
                                      {QStringLiteral("content"), QStringLiteral("청크")}, {QStringLiteral("embedding"), embedding(1, 0)},
                                      {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("chunk_index"), 0}}},
                                      {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00.000+09:00")}});
        await(world->from(QStringLiteral("A"), QStringLiteral("space_documents")).insert(chunks).execute());
    }

    void visibility_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("rows"); // the space and each of its members, items and chunks
        // B has a membership row in the private space as well, yet expects 0 there: membership
        // opens a members-only space but not a private one. C has no membership and reads only the
        // public space.
        const QList<std::tuple<const char*, const char*, int>> cases = {
            {"private", "A", 1},      {"private", "B", 0},      {"private", "C", 0},
            {"members_only", "A", 1}, {"members_only", "B", 1}, {"members_only", "C", 0},
            {"public", "A", 1},       {"public", "B", 1},       {"public", "C", 1},
        };
        for (const auto& [space, reader, rows] : cases)
            QTest::addRow("%s space, %s", space, reader) << QString::fromLatin1(space) << QString::fromLatin1(reader) << rows;
    }
    void visibility()
    {
        QFETCH(QString, space);
        QFETCH(QString, reader);
        QFETCH(int, rows);
        const QString id = spaces.value(space);
        // A refused request becomes -1, so it cannot pass for the 0 rows of a reader who sees
        // nothing.
        const auto read = [&](const QString& table, const QString& key) {
            const Outcome o = SchemaWorld::run(world->from(reader, table).select().eq(key, id));
            return o.ok ? int(o.rows.size()) : -1;
        };
        QCOMPARE(read(QStringLiteral("spaces"), QStringLiteral("id")), rows);
        QCOMPARE(read(QStringLiteral("space_files"), QStringLiteral("space_id")), rows);
        QCOMPARE(read(QStringLiteral("space_documents"), QStringLiteral("space_id")), rows);
        // The fixture adds no membership row to the public space, so the expected 1 would not hold
        // for it. In the other two the single row is B's.
        if (space != QStringLiteral("public"))
            QCOMPARE(read(QStringLiteral("space_members"), QStringLiteral("space_id")), rows);
        // The procedure must succeed even for a reader without access: it leaves out the chunks
        // and does not refuse the call.
        const Outcome found = world->rpc(reader, QStringLiteral("match_space_documents"), match({id}));
        QVERIFY2(found.ok, qPrintable(found.code));
        QCOMPARE(found.rows.size(), rows);
        if (rows) {
            const QJsonObject hit = found.rows.first().toObject();
            QCOMPARE(hit.value(QStringLiteral("space_title")).toString(), space);
            QCOMPARE(hit.value(QStringLiteral("file_id")).toString(), QStringLiteral("f1"));
            // Cosine similarity of (1, 0) and (1, 0.1) is 1 / sqrt(1 + 0.01), about 0.995. The
            // tolerance allows for rounding in stored real values.
            QVERIFY(qAbs(hit.value(QStringLiteral("similarity")).toDouble() - 1 / qSqrt(1.01)) < 1e-6);
        }
    }

    // Works on the public space as C, who is neither owner nor member, after adding a second chunk
    // that points away from the question.
    void matchSelectsByThresholdAndCount()
    {
        const QString id = spaces.value(QStringLiteral("public"));
        world->harness().sql(QStringLiteral("insert into public.space_documents (space_id, file_id, content, embedding) "
                                            "select $1, 'f1', 'orthogonal', array[0, 1]::real[] || array_fill(0::real, array[1534])"),
                             {id});
        // (0, 1) against (1, 0.1): similarity 0.0995, below a threshold of 0.5.
        QCOMPARE(world->rpc(QStringLiteral("C"), QStringLiteral("match_space_documents"), match({id}, 6, 0.5)).rows.size(), 1);
        // At 0.05 the orthogonal chunk passes too, since 0.0995 is above the threshold.
        QCOMPARE(world->rpc(QStringLiteral("C"), QStringLiteral("match_space_documents"), match({id}, 6, 0.05)).rows.size(), 2);
        // With room for one hit, the closer chunk (0.995) has to win over the orthogonal one
        // (0.0995), which shows that the limit applies after ranking.
        const Outcome best = world->rpc(QStringLiteral("C"), QStringLiteral("match_space_documents"), match({id}, 1, 0.05));
        QCOMPARE(best.rows.size(), 1);
        QCOMPARE(best.rows.first().toObject().value(QStringLiteral("content")).toString(), QStringLiteral("청크"));
        // No space ids means no hits, even for the owner of all the spaces; an empty list does not
        // stand for "everywhere".
        QCOMPARE(world->rpc(QStringLiteral("A"), QStringLiteral("match_space_documents"), match({})).rows.size(), 0);
        // Across all three spaces each reader finds the chunks of the spaces it may read.
        QCOMPARE(world->rpc(QStringLiteral("A"), QStringLiteral("match_space_documents"), match(allSpaces(), 10)).rows.size(), 4);
        // The public space now holds two chunks and the others one each: A gets 1 + 1 + 2 = 4, B
        // loses the private one and gets 3, C gets only the public 2.
        QCOMPARE(world->rpc(QStringLiteral("B"), QStringLiteral("match_space_documents"), match(allSpaces(), 10)).rows.size(), 3);
        QCOMPARE(world->rpc(QStringLiteral("C"), QStringLiteral("match_space_documents"), match(allSpaces(), 10)).rows.size(), 2);
    }

    // A member or a reader of a space changes nothing in it.
    void foreignWrites_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("kind");
        QTest::newRow("member adds an item") << "B" << "add_file";
        QTest::newRow("member adds a member") << "B" << "add_member";
        QTest::newRow("member stores a chunk") << "B" << "add_chunk";
        QTest::newRow("member deletes the chunks") << "B" << "delete_chunks";
        QTest::newRow("member renames the space") << "B" << "rename";
        QTest::newRow("member makes it public") << "B" << "publish";
        QTest::newRow("reader of public space deletes it") << "C" << "delete_public";
        QTest::newRow("stranger creates a space for A") << "C" << "create_for_a";
    }
    // Each kind tries one write as the given user, then compares the tables with their state
    // before it. Updates and deletes ask for the ids of the changed rows, so a write that reached
    // a row would show up in the outcome.
    void foreignWrites()
    {
        QFETCH(QString, writer);
        QFETCH(QString, kind);
        const QString id = spaces.value(QStringLiteral("members_only"));
        // The full text of every space row catches a changed title or visibility; the ordering by
        // id keeps the text stable between the two reads. For the other tables the row counts are
        // enough to notice an insert or a delete.
        const QString snapshot = QStringLiteral(
            "select (select string_agg(s::text, ',' order by s.id) from public.spaces s) || "
            "(select count(*) from public.space_members)::text || (select count(*) from public.space_files)::text || "
            "(select count(*) from public.space_documents)::text");
        const QString before = world->scalar(snapshot);
        Outcome o;
        auto& client = world->as(writer);
        if (kind == QStringLiteral("add_file"))
            o = SchemaWorld::run(client.from(QStringLiteral("space_files")).insert(QJsonObject{
                {QStringLiteral("file_id"), QStringLiteral("f2")}, {QStringLiteral("space_id"), id},
                {QStringLiteral("file_name"), QStringLiteral("b")}, {QStringLiteral("file_ext"), QStringLiteral("txt")}}));
        else if (kind == QStringLiteral("add_member"))
            o = SchemaWorld::run(client.from(QStringLiteral("space_members")).insert(QJsonObject{
                {QStringLiteral("space_id"), id}, {QStringLiteral("user_id"), world->id(QStringLiteral("C"))}, {QStringLiteral("role"), QStringLiteral("member")}}));
        else if (kind == QStringLiteral("add_chunk"))
            o = SchemaWorld::run(client.from(QStringLiteral("space_documents")).insert(QJsonArray{QJsonObject{
                {QStringLiteral("space_id"), id}, {QStringLiteral("file_id"), QStringLiteral("f1")},
                {QStringLiteral("content"), QStringLiteral("x")}, {QStringLiteral("embedding"), embedding(1, 0)}}}));
        else if (kind == QStringLiteral("delete_chunks"))
            o = SchemaWorld::run(client.from(QStringLiteral("space_documents")).remove().eq(QStringLiteral("space_id"), id).select(QStringLiteral("id")));
        else if (kind == QStringLiteral("rename"))
            o = SchemaWorld::run(client.from(QStringLiteral("spaces")).update({{QStringLiteral("title"), QStringLiteral("x")}})
                                     .eq(QStringLiteral("id"), id).select(QStringLiteral("id")));
        else if (kind == QStringLiteral("publish"))
            o = SchemaWorld::run(client.from(QStringLiteral("spaces")).update({{QStringLiteral("visibility"), QStringLiteral("public")}})
                                     .eq(QStringLiteral("storage_id"), world->scalar(QStringLiteral("select storage_id from public.spaces where id = $1"), {id}))
                                     .select(QStringLiteral("id")));
        else if (kind == QStringLiteral("delete_public"))
            o = SchemaWorld::run(client.from(QStringLiteral("spaces")).remove().eq(QStringLiteral("id"), spaces.value(QStringLiteral("public")))
                                     .select(QStringLiteral("id")));
        else
            o = SchemaWorld::run(client.from(QStringLiteral("spaces")).insert(QJsonObject{
                {QStringLiteral("storage_id"), QStringLiteral("user_%1_1").arg(a())}, {QStringLiteral("owner_id"), a()}}));
        // Two results count as denied: a refusal, which must be 403, or success with no rows, as
        // when an update or delete matches nothing the writer may change.
        QVERIFY(!o.ok || o.rows.isEmpty());
        if (!o.ok)
            QCOMPARE(o.status, 403);
        // Read as the database owner, so a change counts even if the writer could not see it.
        QCOMPARE(world->scalar(snapshot), before);
    }

    // C is a valid owner_id for C's own insert, so only the storage_id, which carries A's id, is
    // at odds. The expected 23514 is PostgreSQL's check violation, which sets this apart from a
    // denied permission.
    void storageIdNamesTheOwner()
    {
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("C"), QStringLiteral("spaces")).insert(QJsonObject{
            {QStringLiteral("storage_id"), QStringLiteral("user_%1_1715000000999").arg(a())},
            {QStringLiteral("owner_id"), world->id(QStringLiteral("C"))}}));
        QVERIFY(!o.ok);
        QCOMPARE(o.code, QStringLiteral("23514"));
    }

    // One value too few, one too many, and the exact length.
    void chunkEmbeddingsHave1536Values_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("stored");
        QTest::newRow("1535") << 1535 << false;
        QTest::newRow("1537") << 1537 << false;
        QTest::newRow("1536") << 1536 << true;
    }
    void chunkEmbeddingsHave1536Values()
    {
        QFETCH(int, size);
        QFETCH(bool, stored);
        // The owner writes to an existing item, which leaves the length of the vector as the only
        // reason for a refusal.
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("space_documents")).insert(QJsonArray{QJsonObject{
            {QStringLiteral("space_id"), spaces.value(QStringLiteral("private"))}, {QStringLiteral("file_id"), QStringLiteral("f1")},
            {QStringLiteral("content"), QStringLiteral("x")}, {QStringLiteral("embedding"), embedding(1, 0, size)}}}));
        QCOMPARE(o.ok, stored);
        if (!stored)
            QCOMPARE(o.status, 400);
        // Chunks of an item that does not exist are refused too.
        const Outcome orphan = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("space_documents")).insert(QJsonArray{QJsonObject{
            {QStringLiteral("space_id"), spaces.value(QStringLiteral("private"))}, {QStringLiteral("file_id"), QStringLiteral("nope")},
            {QStringLiteral("content"), QStringLiteral("x")}, {QStringLiteral("embedding"), embedding(1, 0)}}}));
        // The vector has the right length here, so the conflict comes from the unknown file_id.
        // This part runs once for every data row and stores nothing.
        QCOMPARE(orphan.status, 409);
    }

    // The owner's row stays last: it removes the public space that the row before it still needs.
    void deleteSpaceComplete_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("space");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("member") << "B" << "members_only" << false;
        QTest::newRow("reader of a public space") << "C" << "public" << false;
        QTest::newRow("owner") << "A" << "public" << true;
    }
    // Sums the space and its members, items and chunks, so one number shows both outcomes:
    // unchanged after a refusal, 0 after a deletion that left nothing behind.
    void deleteSpaceComplete()
    {
        QFETCH(QString, caller);
        QFETCH(QString, space);
        QFETCH(bool, deleted);
        const QString id = spaces.value(space);
        const QString rowsOfSpace = QStringLiteral(
            "select (select count(*) from public.spaces where id = $1) + (select count(*) from public.space_members where space_id = $1) + "
            "(select count(*) from public.space_files where space_id = $1) + (select count(*) from public.space_documents where space_id = $1)");
        const qint64 before = world->count(rowsOfSpace, {id});
        // Without rows at the start, the later comparisons with before or with 0 would prove
        // nothing.
        QVERIFY(before > 0);
        const Outcome o = world->rpc(caller, QStringLiteral("delete_space_complete"), {{QStringLiteral("space_id_param"), id}});
        QCOMPARE(o.ok, deleted);
        if (!deleted) {
            QCOMPARE(o.status, 403);
            QCOMPARE(world->count(rowsOfSpace, {id}), before);
        } else {
            QCOMPARE(world->count(rowsOfSpace, {id}), qint64(0));
        }
    }

    // Follows one document of A from storing chunks through matching to deletion, with B
    // attempting the same steps. The chunks stored by A are needed by all the checks after them.
    void pdfChunksAreTheOwners()
    {
        const QString pdf = addPdf(QStringLiteral("A"));
        const auto store = [&](const QString& who, const QJsonArray& rows) {
            return SchemaWorld::run(world->from(who, QStringLiteral("pdf_vectors")).insert(rows));
        };
        // The index doubles as the second vector value: chunk 0 is (1, 0) and chunk 1 is (1, 1).
        // Against (1, 0.1) they score about 0.995 and 0.774, so both pass the threshold of 0.1 and
        // their order is certain.
        const auto chunk = [&](int index, int size) {
            // chunk 0 lies closer to the question than chunk 1
            return QJsonObject{{QStringLiteral("pdf_id"), pdf}, {QStringLiteral("chunk_index"), index},
                               {QStringLiteral("content"), QStringLiteral("본문")}, {QStringLiteral("embedding"), embedding(1, index, size)},
                               {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00.000+09:00")}};
        };
        QVERIFY(store(QStringLiteral("A"), QJsonArray()).ok); // an empty batch
        QCOMPARE(store(QStringLiteral("A"), {chunk(0, 1535)}).status, 400);
        QVERIFY(store(QStringLiteral("A"), {chunk(0, 1536), chunk(1, 1536)}).ok);
        // Index 2 is still unused and the length is right, so the 403 is about who writes.
        QCOMPARE(store(QStringLiteral("B"), {chunk(2, 1536)}).status, 403);

        const QJsonObject args{{QStringLiteral("query_embedding"), embedding(1, 0.1)}, {QStringLiteral("match_threshold"), 0.1},
                               {QStringLiteral("match_count"), 5}, {QStringLiteral("pdf_id_filter"), pdf}};
        const Outcome own = world->rpc(QStringLiteral("A"), QStringLiteral("match_pdf_documents"), args);
        QVERIFY2(own.ok, qPrintable(own.code));
        QCOMPARE(own.rows.size(), 2);
        QCOMPARE(own.rows.first().toObject().value(QStringLiteral("chunk_index")).toInt(), 0);
        QCOMPARE(own.rows.last().toObject().value(QStringLiteral("chunk_index")).toInt(), 1);
        // B knows the id of the document and still gets an empty answer without an error, as with
        // the spaces.
        const Outcome other = world->rpc(QStringLiteral("B"), QStringLiteral("match_pdf_documents"), args);
        QVERIFY(other.ok);
        QCOMPARE(other.rows.size(), 0);
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("pdf_documents")).select().eq(QStringLiteral("id"), pdf)).rows.size(), 0);
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("pdf_vectors")).remove().eq(QStringLiteral("pdf_id"), pdf).select(QStringLiteral("id"))).rows.size(), 0);
        // Deleting the document takes its chunks.
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("pdf_documents")).remove().eq(QStringLiteral("id"), pdf)).ok);
        // Counted as the database owner, so 0 means the chunks are gone and not merely hidden from
        // a reader.
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.pdf_vectors where pdf_id = $1"), {pdf}), qint64(0));
    }
};

QTEST_GUILESS_MAIN(SpacesAccessTest)
#include "spaces_access_test.moc"
