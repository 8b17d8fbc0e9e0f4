// Notes and what follows a note (comments, likes, forks, links), and merge requests.
#include "schema_world.h"

#include "support/widgets/await.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

// Creates three notes of A's, one per sharing type, each with a comment, a like, a fork and a
// link, and checks who can read or change them and how merge requests on the public note move
// between states. Expectations separate a refused request from one that matches nothing, and many
// tests read the stored value back by SQL as well. The notes are shared by all the tests, and the
// order matters: sharingRule expects exactly one fork per note, while the merge request tests
// after it add more to the public one. The like test counts on A's seeded like still being there.
class NotesAccessTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SchemaWorld> world;
    QHash<QString, QString> notes; // "private", "members", "public" → id (A's notes; B is the listed member)

    QString a() const { return world->id(QStringLiteral("A")); }
    QString b() const { return world->id(QStringLiteral("B")); }

    // sharing is the stored sharing_type and members an array literal such as "{}" or "{id}". The
    // other two flags are derived from the type, because the schema refuses some combinations, as
    // sharingColumnsChangeTogether shows.
    QString insertNote(const QString& sharing, const QString& members)
    {
        // For "only_members" this gives is_shared true and can_fork false; "public" sets both and
        // "private" neither. The flags are passed as the texts "true" and "false".
        const bool shared = sharing != QStringLiteral("private");
        return world->scalar(
            QStringLiteral("insert into public.notes (title, content, creator_id, is_shared, can_fork, sharing_type, shared_with) "
                           "values ('n', '[{\"insert\":\"x\\n\"}]', $1, $2, $3, $4, $5::uuid[]) returning id"),
            {a(), shared ? QStringLiteral("true") : QStringLiteral("false"),
             sharing == QStringLiteral("public") ? QStringLiteral("true") : QStringLiteral("false"), sharing, members});
    }

    // A fork pair and an open request by B on A's public note.
    QString insertRequest(const QString& status)
    {
        // Writing by SQL allows a request to start out as "merged" or "rejected", which the REST
        // insert does not accept, as mergeRequestInsert checks for "merged". Each call leaves two
        // more forks of B's on the public note.
        const QString noteId = notes.value(QStringLiteral("public"));
        // Every call inserts a new row, so the previous version and the proposal are two different
        // forks.
        const auto fork = [&] {
            return world->scalar(QStringLiteral("insert into public.note_forks (title, content, creator_id, original_note_id) "
                                                "values ('f', '[]', $1, $2) returning id"),
                                 {b(), noteId});
        };
        const QString previous = fork();
        const QString proposal = fork();
        return world->scalar(
            QStringLiteral("insert into public.merge_requests (original_note_id, forked_note_id, previous_version_note_id, "
                           "title, description, creator_id, status) values ($1, $2, $3, 't', 'd', $4, $5) returning id"),
            {noteId, proposal, previous, b(), status});
    }

private slots:
    void initTestCase()
    {
        try {
            world = std::make_unique<SchemaWorld>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        notes.insert(QStringLiteral("private"), insertNote(QStringLiteral("private"), QStringLiteral("{}")));
        // The key "members" is the tests' own short name; the stored type is "only_members".
        notes.insert(QStringLiteral("members"), insertNote(QStringLiteral("only_members"), QStringLiteral("{%1}").arg(b())));
        notes.insert(QStringLiteral("public"), insertNote(QStringLiteral("public"), QStringLiteral("{}")));
        // Each note: a comment, a like, a fork and a link, all A's.
        for (const QString& id : notes) {
            // Iterating a QHash directly gives its values, so id is a note id and not a key such
            // as "public".
            world->harness().sql(QStringLiteral("insert into public.note_comments (note_id, creator_id, content) values ($1, $2, 'c')"), {id, a()});
            world->harness().sql(QStringLiteral("insert into public.note_likes (note_id, user_id) values ($1, $2)"), {id, a()});
            // The placeholders are numbered out of order, with $2 before $1, so that the same {id,
            // a()} list fits all four inserts.
            world->harness().sql(QStringLiteral("insert into public.note_forks (title, content, creator_id, original_note_id) "
                                                "values ('f', '[]', $2, $1)"), {id, a()});
            // The target is a random id with no note behind it; only the source note matters for
            // who may see the link.
            world->harness().sql(QStringLiteral("insert into public.note_relations (source_note_id, target_note_id, creator_id) "
                                                "values ($1, gen_random_uuid(), $2)"), {id, a()});
        }
    }

    void sharingRule_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("visible"); // the note and what follows it: comments, likes, links
        QTest::addColumn<int>("forks");   // forks are the fork creator's and the note owner's
        // All nine pairs of note and reader. The only changes between the groups are that B joins
        // as a listed member and C once the note is public.
        const QList<std::tuple<const char*, const char*, int>> cases = {
            {"private", "A", 1}, {"private", "B", 0}, {"private", "C", 0},
            {"members", "A", 1}, {"members", "B", 1}, {"members", "C", 0},
            {"public", "A", 1},  {"public", "B", 1},  {"public", "C", 1},
        };
        // addRow formats the row name, for example "members note, reader C". The fork column is
        // worked out and not listed: the seeded forks are A's on A's notes, so only A gets 1, even
        // on the public note.
        for (const auto& [note, reader, visible] : cases)
            QTest::addRow("%s note, reader %s", note, reader)
                << QString::fromLatin1(note) << QString::fromLatin1(reader) << visible << (QLatin1String(reader) == "A" ? 1 : 0);
    }
    void sharingRule()
    {
        QFETCH(QString, note);
        QFETCH(QString, reader);
        QFETCH(int, visible);
        QFETCH(int, forks);
        const QString id = notes.value(note);
        // Reads one table as the current reader and gives the row count, or -1 for a failed
        // request, so an error cannot pass for the expected 0.
        const auto rows = [&](const QString& table, const QString& key) {
            const Outcome o = SchemaWorld::run(world->from(reader, table).select().eq(key, id));
            return o.ok ? int(o.rows.size()) : -1;
        };
        QCOMPARE(rows(QStringLiteral("notes"), QStringLiteral("id")), visible);
        // The same number fits the note and its dependants because initTestCase gave each note
        // exactly one of each.
        QCOMPARE(rows(QStringLiteral("note_comments"), QStringLiteral("note_id")), visible);
        QCOMPARE(rows(QStringLiteral("note_likes"), QStringLiteral("note_id")), visible);
        QCOMPARE(rows(QStringLiteral("note_relations"), QStringLiteral("source_note_id")), visible);
        // For A this is 1 only while no later test has added forks: a note's owner also sees forks
        // made by others, and insertRequest adds B's to the public note.
        QCOMPARE(rows(QStringLiteral("note_forks"), QStringLiteral("original_note_id")), forks);
        // The embedded like count of the list read follows the same rule.
        const Outcome list = SchemaWorld::run(world->from(reader, QStringLiteral("notes"))
                                                  .select(QStringLiteral("*,note_likes:note_likes(count)"))
                                                  .eq(QStringLiteral("id"), id));
        // The read has to succeed even when the note is hidden; it then returns an empty list.
        QVERIFY(list.ok);
        // Without a visible note there is no row to inspect, and the chain would end in 0. With
        // one, the embedded value is an array holding a single object, {"count": 1}.
        if (visible)
            QCOMPARE(list.rows.first().toObject().value(QStringLiteral("note_likes")).toArray().first().toObject()
                         .value(QStringLiteral("count")).toInt(), 1);
    }

    void anonReadsNoNote()
    {
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("anon"), QStringLiteral("notes")).select());
        QVERIFY(!o.ok);
        // Signed out gives 401, while a signed-in user without the right gets 403 in
        // foreignWrites.
        QCOMPARE(o.status, 401);
    }

    // Writes by someone other than the owner: refused, or matching nothing; the note stays as it was.
    void foreignWrites_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("note");
        // Selects the branch in foreignWrites. A value that matches none of the named kinds falls
        // through to the link delete, so a misspelt kind would run that one.
        QTest::addColumn<QString>("kind");
        QTest::newRow("member updates") << "B" << "members" << "update";
        QTest::newRow("reader of public updates") << "C" << "public" << "update";
        QTest::newRow("reader of public deletes") << "C" << "public" << "delete";
        QTest::newRow("member deletes") << "B" << "members" << "delete";
        // The new note carries A's id as its creator, so the attempt is to write in someone else's
        // name.
        QTest::newRow("stranger inserts as owner") << "C" << "public" << "insert";
        QTest::newRow("stranger comments on private") << "C" << "private" << "comment";
        QTest::newRow("stranger likes private") << "C" << "private" << "like";
        QTest::newRow("stranger forks private") << "C" << "private" << "fork";
        // C can read the public note, but reading does not give the right to add links that start
        // from it.
        QTest::newRow("reader links from public") << "C" << "public" << "link";
        QTest::newRow("member deletes owner's link") << "B" << "members" << "unlink";
    }
    void foreignWrites()
    {
        QFETCH(QString, writer);
        QFETCH(QString, note);
        QFETCH(QString, kind);
        const QString id = notes.value(note);
        // Puts the note's whole row as text and five table counts into one string, so an edit of
        // any column or an added or removed row changes it. Should the note itself disappear, its
        // part is null, and joining with || makes the whole result null.
        const QString snapshot = QStringLiteral(
            "select (select n::text from public.notes n where n.id = $1) || "
            "(select count(*) from public.notes)::text || (select count(*) from public.note_comments)::text || "
            "(select count(*) from public.note_likes)::text || (select count(*) from public.note_forks)::text || "
            "(select count(*) from public.note_relations)::text");
        // Must be taken before the write, because the comparison at the end is against this value.
        const QString before = world->scalar(snapshot, {id});
        // Comments, likes, forks and links carry the writer's own id, so they can only be refused
        // because of the note and not for a false name.
        const QString w = world->id(writer);
        Outcome o;
        if (kind == QStringLiteral("update"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("notes"))
                                     .update({{QStringLiteral("title"), QStringLiteral("changed")}})
                                     .eq(QStringLiteral("id"), id).select(QStringLiteral("id")));
        else if (kind == QStringLiteral("delete"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("notes")).remove().eq(QStringLiteral("id"), id).select(QStringLiteral("id")));
        else if (kind == QStringLiteral("insert"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("notes")).insert(QJsonObject{
                {QStringLiteral("title"), QStringLiteral("x")}, {QStringLiteral("content"), QJsonArray()}, {QStringLiteral("creator_id"), a()}}));
        else if (kind == QStringLiteral("comment"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("note_comments")).insert(QJsonObject{
                {QStringLiteral("note_id"), id}, {QStringLiteral("creator_id"), w}, {QStringLiteral("content"), QStringLiteral("x")}}));
        else if (kind == QStringLiteral("like"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("note_likes")).insert(QJsonObject{
                {QStringLiteral("note_id"), id}, {QStringLiteral("user_id"), w}}));
        else if (kind == QStringLiteral("fork"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("note_forks")).insert(QJsonObject{
                {QStringLiteral("title"), QStringLiteral("f")}, {QStringLiteral("content"), QJsonArray()},
                {QStringLiteral("creator_id"), w}, {QStringLiteral("original_note_id"), id}}));
        else if (kind == QStringLiteral("link"))
            o = SchemaWorld::run(world->from(writer, QStringLiteral("note_relations")).insert(QJsonObject{
                {QStringLiteral("source_note_id"), id}, {QStringLiteral("target_note_id"), id}, {QStringLiteral("creator_id"), w}}));
        else
            o = SchemaWorld::run(world->from(writer, QStringLiteral("note_relations")).remove()
                                     .eq(QStringLiteral("source_note_id"), id).select(QStringLiteral("id")));
        // Updates and deletes by someone without the right succeed with no rows, while inserts are
        // refused. The inserts do not ask for their row back, so the snapshot below is the
        // stronger check for them: an accepted one would raise a table count.
        QVERIFY(!o.ok || o.rows.isEmpty());
        if (!o.ok)
            QCOMPARE(o.status, 403);
        // Compares what is stored and not what was replied; this also covers a write that took
        // effect without reporting any rows.
        QCOMPARE(world->scalar(snapshot, {id}), before);
    }

    void sharingColumnsChangeTogether()
    {
        // only_members without members, public without forking: refused by the sharing rule.
        const Outcome noMembers = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("notes"))
                                                       .update({{QStringLiteral("sharing_type"), QStringLiteral("only_members")},
                                                                {QStringLiteral("is_shared"), true}})
                                                       .eq(QStringLiteral("id"), notes.value(QStringLiteral("private"))));
        // A owns this note, so access is not in question. The update changes the type but leaves
        // the member list at the empty array it was created with, and the database refuses the
        // combination.
        QVERIFY(!noMembers.ok);
        // 23514 is PostgreSQL's code for a violated check constraint, which tells this refusal
        // apart from a missing right.
        QCOMPARE(noMembers.code, QStringLiteral("23514"));
    }

    // Only the target note's owner decides a request, and only while it is open.
    void mergeRequestStatus_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("rows"); // -1: refused
        QTest::newRow("owner merges open") << "A" << "open" << "merged" << 1;
        QTest::newRow("owner rejects open") << "A" << "open" << "rejected" << 1;
        // A closed request is out of reach even for the note's owner: the update finds no row and
        // succeeds with 0.
        QTest::newRow("owner merges merged") << "A" << "merged" << "merged" << 0;
        QTest::newRow("owner rejects merged") << "A" << "merged" << "rejected" << 0;
        QTest::newRow("owner reopens rejected") << "A" << "rejected" << "open" << 0;
        // The request is open and A may decide it, so the row is found, but "open" is not accepted
        // as a new status. That is a refusal, -1, and not the 0 of the closed cases.
        QTest::newRow("owner sets open to open") << "A" << "open" << "open" << -1;
        // B can read this request, as mergeRequestReaders shows, but that does not let them decide
        // it.
        QTest::newRow("requester merges own request") << "B" << "open" << "merged" << 0;
        QTest::newRow("stranger rejects") << "C" << "open" << "rejected" << 0;
    }
    void mergeRequestStatus()
    {
        QFETCH(QString, writer);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, rows);
        // Each data row gets a request of its own, already in the starting state, so the cases do
        // not depend on one another.
        const QString id = insertRequest(from);
        const Outcome o = SchemaWorld::run(world->from(writer, QStringLiteral("merge_requests"))
                                               .update({{QStringLiteral("status"), to}})
                                               .eq(QStringLiteral("id"), id)
                                               .select(QStringLiteral("id")));
        QCOMPARE(o.ok ? int(o.rows.size()) : -1, rows);
        // Read by SQL, so the check does not depend on what the writer is allowed to see.
        const QString stored = world->scalar(QStringLiteral("select status from public.merge_requests where id = $1"), {id});
        // Only a write that reached its row may change the status. Where from and to are equal
        // this cannot tell the outcomes apart, and the row count above decides.
        QCOMPARE(stored, rows == 1 ? to : from);
    }

    void mergeRequestOtherColumnsAreFixed()
    {
        // An open request with A as the writer is the case in which a status change is allowed, so
        // the refusal below is down to the column being written.
        const QString id = insertRequest(QStringLiteral("open"));
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("merge_requests"))
                                               .update({{QStringLiteral("title"), QStringLiteral("rewritten")}})
                                               .eq(QStringLiteral("id"), id));
        QVERIFY(!o.ok);
        // Refused as a whole with 403, and not answered with zero rows as for a request the writer
        // cannot decide.
        QCOMPARE(o.status, 403);
    }

    void mergeRequestInsert_data()
    {
        QTest::addColumn<QString>("note");
        // Creator of the fork that the request names. The request itself is always sent by B with
        // B as its creator.
        QTest::addColumn<QString>("forkOwner");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("stored");
        QTest::newRow("open, own forks, readable note") << "public" << "B" << "open" << true;
        QTest::newRow("created merged") << "public" << "B" << "merged" << false;
        QTest::newRow("someone else's forks") << "public" << "A" << "open" << false;
        QTest::newRow("note B cannot read") << "private" << "B" << "open" << false;
    }
    void mergeRequestInsert()
    {
        QFETCH(QString, note);
        QFETCH(QString, forkOwner);
        QFETCH(QString, status);
        QFETCH(bool, stored);
        // The fork hangs on the public note in every data row; only the request's original_note_id
        // follows the note column.
        const QString fork = world->scalar(QStringLiteral("insert into public.note_forks (title, content, creator_id, original_note_id) "
                                                          "values ('f', '[]', $1, $2) returning id"),
                                           {world->id(forkOwner), notes.value(QStringLiteral("public"))});
        // One fork fills both version columns, and the first data row expects this to be accepted.
        // Its creator decides for both at once, so a fork by A makes both someone else's.
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("merge_requests")).insert(QJsonObject{
            {QStringLiteral("original_note_id"), notes.value(note)}, {QStringLiteral("forked_note_id"), fork},
            {QStringLiteral("previous_version_note_id"), fork}, {QStringLiteral("title"), QStringLiteral("t")},
            {QStringLiteral("description"), QStringLiteral("d")}, {QStringLiteral("creator_id"), b()},
            {QStringLiteral("status"), status}, {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00.000+09:00")}}));
        // One data row is the accepted baseline, and each of the others changes a single column
        // from it.
        QCOMPARE(o.ok, stored);
        if (!stored)
            QCOMPARE(o.status, 403);
    }

    // The requester and the note owner see a request; nobody else does.
    void mergeRequestReaders_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("rows");
        QTest::newRow("requester") << "B" << 1;
        QTest::newRow("note owner") << "A" << 1;
        QTest::newRow("stranger") << "C" << 0;
    }
    void mergeRequestReaders()
    {
        QFETCH(QString, reader);
        QFETCH(int, rows);
        // A new request per reader, looked up by its id, so requests left by the earlier tests do
        // not add to the count.
        const QString id = insertRequest(QStringLiteral("open"));
        const Outcome o = SchemaWorld::run(world->from(reader, QStringLiteral("merge_requests")).select().eq(QStringLiteral("id"), id));
        // The stranger is not refused: the read succeeds and the request is simply absent from the
        // result.
        QVERIFY(o.ok);
        QCOMPARE(o.rows.size(), rows);
    }

    void likesAreCountedByTheServer()
    {
        // The counts below start from 1, so this relies on the earlier tests having left A's like
        // in place.
        const QString id = notes.value(QStringLiteral("public")); // A's like is there already
        // The conflict target is the pair of note and user, and duplicates are ignored, so liking
        // twice succeeds without adding a second row.
        const auto like = [&](const QString& who) {
            return SchemaWorld::run(world->from(who, QStringLiteral("note_likes"))
                                        .upsert(QJsonObject{{QStringLiteral("note_id"), id}, {QStringLiteral("user_id"), world->id(who)}},
                                                {.onConflict = QStringLiteral("note_id,user_id"), .ignoreDuplicates = true}));
        };
        // Reads the count stored on the note and not the number of like rows, because the test is
        // about the server keeping that column up to date.
        const auto stored = [&] {
            return world->count(QStringLiteral("select likes_count from public.notes where id = $1"), {id});
        };
        QVERIFY(like(QStringLiteral("B")).ok);
        QVERIFY(like(QStringLiteral("C")).ok);
        // 1 seeded + B + C = 3, although neither of them wrote to the note itself.
        QCOMPARE(stored(), qint64(3));
        QVERIFY(like(QStringLiteral("C")).ok); // a repeated like changes nothing
        QCOMPARE(stored(), qint64(3));
        // The owner's full-row update sends a count of its own: ignored.
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("notes"))
                                     .update({{QStringLiteral("likes_count"), 99}, {QStringLiteral("title"), QStringLiteral("n2")}})
                                     .eq(QStringLiteral("id"), id)).ok);
        // The update with 99 is accepted and not refused, yet the stored count stays at 3, so an
        // owner who sends back a whole row cannot disturb it.
        QCOMPARE(stored(), qint64(3));
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("C"), QStringLiteral("note_likes")).remove()
                                     .eq(QStringLiteral("note_id"), id).eq(QStringLiteral("user_id"), world->id(QStringLiteral("C")))).ok);
        // Removing C's like brings the count down again, 3 - 1 = 2: it follows deletes as well as
        // inserts.
        QCOMPARE(stored(), qint64(2));
        // Deleting every like of the note as B removes B's own only.
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("note_likes")).remove().eq(QStringLiteral("note_id"), id)).ok);
        // The filter matches the likes of both A and B, but only B's goes: 2 - 1 = 1.
        QCOMPARE(stored(), qint64(1));
        // Confirms that the one remaining like is A's, so the stored count agrees with the rows
        // that are there.
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.note_likes where note_id = $1 and user_id = $2"), {id, a()}),
                 qint64(1));
    }
};

// No widgets are involved, so the main without a GUI is enough here too.
QTEST_GUILESS_MAIN(NotesAccessTest)
#include "notes_access_test.moc"
