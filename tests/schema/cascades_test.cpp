// Deleting a parent removes what belongs to it, whoever wrote it, and leaves the rest.
#include "schema_world.h"

#include <QTest>
#include <QUuid>

using namespace vantorel;
using namespace vantorel::testing;

// Builds small trees of rows by SQL script, deletes the root through REST and counts what is left.
// Each data row of cascade carries its own script and two counting queries, whose placeholders
// expand fills with ids; the run first proves that the dependants exist, then that a stranger
// cannot delete the root, then that the owner's delete clears them. Two further tests cover
// replies that name a parent in another thread, and chat rooms used by someone who does not own
// them. All share one world and nothing is cleaned up between them, so fresh ids keep the cases
// apart.
class CascadesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SchemaWorld> world;

    // :A :B :C are the users; :root :scope :x are fresh ids of the case.
    QString expand(QString text, const QHash<QString, QString>& ids) const
    {
        // Each placeholder becomes a quoted literal, so scripts write :root without quotes of
        // their own. QHash has no fixed order, which is harmless while no key is the start of
        // another and the values contain no colon. A new key must also not begin a type name used
        // in a cast: a key "u" would damage "::uuid[]".
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            text.replace(QLatin1Char(':') + it.key(), QLatin1Char('\'') + it.value() + QLatin1Char('\''));
        return text;
    }

private slots:
    void initTestCase()
    {
        // A world that cannot be built is reported with its message, and the failed initTestCase
        // keeps the other tests from running.
        try {
            world = std::make_unique<SchemaWorld>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void cascade_data()
    {
        QTest::addColumn<QString>("setup");     // runs as the database owner
        QTest::addColumn<QString>("owner");     // deletes the :root row of `table` through REST
        QTest::addColumn<QString>("table");
        // This query must count at least one row before the delete and exactly zero after it.
        QTest::addColumn<QString>("remaining"); // rows that must be gone
        QTest::addColumn<QString>("survivors"); // rows that must stay
        // Compared exactly, and only after the delete.
        QTest::addColumn<int>("survivorCount");
        // A public note of A's under :scope, put in front of the scripts that need a note. Its
        // closing semicolon lets further statements be appended directly.
        const QString note = QStringLiteral(
            "insert into public.notes (id, title, content, creator_id, is_shared, can_fork, sharing_type) "
            "values (:scope, 'n', '[]', :A, true, true, 'public');");
        // A's :root is answered by B's :x, which C answers in turn. A's single delete must take
        // all three although two have other authors, while B's separate comment 'other' stays,
        // giving 1 survivor.
        QTest::newRow("note comment with replies two levels deep")
            << note + QStringLiteral(
                   "insert into public.note_comments (id, note_id, creator_id, content) values (:root, :scope, :A, 'c');"
                   "insert into public.note_comments (id, note_id, creator_id, content, parent_id) values (:x, :scope, :B, '@alice r', :root);"
                   "insert into public.note_comments (note_id, creator_id, content, parent_id) values (:scope, :C, '@bob rr', :x);"
                   "insert into public.note_comments (note_id, creator_id, content) values (:scope, :B, 'other');")
            << "A" << "note_comments" << "select count(*) from public.note_comments where note_id = :scope and content <> 'other'"
            << "select count(*) from public.note_comments where note_id = :scope" << 1;
        // The same tree on a board that belongs to B, so the right to delete :root comes from
        // having written the comment and not from owning the board.
        QTest::newRow("board comment with replies two levels deep")
            << QStringLiteral(
                   "insert into public.boards (id, title, board_name, content, creator_id) values (:scope, 't', '🆓자유게시판', '[]', :B);"
                   "insert into public.comments (id, board_id, creator_id, content, is_anonymous, anonymous_name) values (:root, :scope, :A, 'c', true, '익명');"
                   "insert into public.comments (id, board_id, creator_id, content, parent_id) values (:x, :scope, :B, '@익명 r', :root);"
                   "insert into public.comments (board_id, creator_id, content, parent_id) values (:scope, :C, '@bob rr', :x);"
                   "insert into public.comments (board_id, creator_id, content) values (:scope, :C, 'other');")
            << "A" << "comments" << "select count(*) from public.comments where board_id = :scope and content <> 'other'"
            << "select count(*) from public.comments where board_id = :scope" << 1;
        // unnest yields one message per array element, so three messages hang on :root before the
        // delete. The second room's message shows that the removal is limited to one room.
        QTest::newRow("chat room with its messages")
            << QStringLiteral(
                   "insert into public.llm_chats (id, user_id, title) values (:root, :A, 'New Chat');"
                   "insert into public.llm_chats (id, user_id, title) values (:scope, :A, 'Other');"
                   "insert into public.llm_chat_messages (chat_id, user_id, role, content) "
                   "select :root, :A, r, 'm' from unnest(array['Human', 'AI', 'Human']) r;"
                   "insert into public.llm_chat_messages (chat_id, user_id, role, content) values (:scope, :A, 'AI', 'kept');")
            << "A" << "llm_chats" << "select count(*) from public.llm_chat_messages where chat_id = :root"
            << "select count(*) from public.llm_chat_messages where chat_id = :scope" << 1;
        // Two forks by B of the note :scope and the request :z that names both. The forks come
        // first because the request refers to them. The two cases below reuse this text with some
        // placeholders swapped.
        const QString request = QStringLiteral(
            "insert into public.note_forks (id, title, content, creator_id, original_note_id) values (:x, 'prev', '[]', :B, :scope);"
            "insert into public.note_forks (id, title, content, creator_id, original_note_id) values (:y, 'next', '[]', :B, :scope);"
            "insert into public.merge_requests (id, original_note_id, forked_note_id, previous_version_note_id, title, description, creator_id) "
            "values (:z, :scope, :y, :x, 't', 'd', :B);");
        // Turning :scope into :root makes the forks and the request hang on the note being
        // deleted. QString(request) makes a copy, since replace edits in place and request is
        // const. The first query counts 2 forks + 1 request = 3 before the delete.
        QTest::newRow("note with its forks and requests")
            << QStringLiteral("insert into public.notes (id, title, content, creator_id, is_shared, can_fork, sharing_type) "
                              "values (:root, 'n', '[]', :A, true, true, 'public');")
                   + QString(request).replace(QStringLiteral(":scope"), QStringLiteral(":root"))
            << "A" << "notes"
            << "select (select count(*) from public.note_forks where id in (:x, :y)) + (select count(*) from public.merge_requests where id = :z)"
            << "select count(*) from public.users where id = :B" << 1; // the requester keeps their account
        // The earlier fork gets the id :root in two places: in its own insert and in the request's
        // previous-version column. With only the first swap the request would still name :x, which
        // no fork would have. B deletes this time, as the creator of the fork.
        QTest::newRow("a fork deleted first takes its request")
            << note + QString(request).replace(QStringLiteral("(:x, 'prev'"), QStringLiteral("(:root, 'prev'"))
                          .replace(QStringLiteral(":y, :x, 't'"), QStringLiteral(":y, :root, 't'"))
            << "B" << "note_forks" << "select count(*) from public.merge_requests where id = :z"
            << "select count(*) from public.note_forks where id = :y" << 1;
        // The survivor query counts every project in the world, not just :root. The 0 holds
        // because no other case here leaves a project behind; a new one that does would break this
        // row.
        QTest::newRow("project with its todos")
            << QStringLiteral(
                   "insert into public.projects (id, title, creator_id, collaborators) values (:root, '오늘의 할일', :A, array[:B]::uuid[]);"
                   "insert into public.project_todos (project_id, content, assignee_id) values (:root, 't1', :B), (:root, 't2', null);")
            << "A" << "projects" << "select count(*) from public.project_todos where project_id = :root"
            << "select count(*) from public.projects" << 0;
        // The second link points to :x, for which no note is inserted, so a link may name a target
        // that does not exist. Only the link to :root has to go.
        QTest::newRow("links to a deleted note")
            << note + QStringLiteral(
                   "insert into public.notes (id, title, content, creator_id) values (:root, 't', '[]', :A);"
                   "insert into public.note_relations (source_note_id, target_note_id, creator_id) values (:scope, :root, :A), (:scope, :x, :A);")
            << "A" << "notes" << "select count(*) from public.note_relations where target_note_id = :root"
            << "select count(*) from public.note_relations where source_note_id = :scope" << 1;
        // target_note_id holds a canvas id here, so deleting from canvases has to clear links as
        // well. The note on the source side must stay.
        QTest::newRow("links to a deleted canvas")
            << note + QStringLiteral(
                   "insert into public.canvases (id, title, creator_id) values (:root, 'c', :A);"
                   "insert into public.note_relations (source_note_id, target_note_id, creator_id) values (:scope, :root, :A);")
            << "A" << "canvases" << "select count(*) from public.note_relations where target_note_id = :root"
            << "select count(*) from public.notes where id = :scope" << 1;
        // The same column with the id of a PDF, the third kind of target whose deletion must
        // remove the link.
        QTest::newRow("links to a deleted PDF")
            << note + QStringLiteral(
                   "insert into public.pdf_documents (id, file_name, file_path, storage_url, user_id) values (:root, 'a.pdf', '/a.pdf', 'u', :A);"
                   "insert into public.note_relations (source_note_id, target_note_id, creator_id) values (:scope, :root, :A);")
            << "A" << "pdf_documents" << "select count(*) from public.note_relations where target_note_id = :root"
            << "select count(*) from public.notes where id = :scope" << 1;
        // Here the first query counts references to the folder and not rows of their own: 1
        // subfolder + 1 note + 1 canvas = 3 before, 0 after. The second counts the same three by
        // id and still expects 3, so they must be detached and not deleted.
        QTest::newRow("folder: its children return to the top level")
            << QStringLiteral(
                   "insert into public.folders (id, creator_id, folder_name) values (:root, :A, 'f');"
                   "insert into public.folders (id, creator_id, folder_name, parent_id) values (:x, :A, 'sub', :root);"
                   "insert into public.notes (id, title, content, creator_id, folder_id) values (:scope, 'n', '[]', :A, :root);"
                   "insert into public.canvases (id, title, creator_id, folder_id) values (:y, 'c', :A, :root);")
            << "A" << "folders"
            << "select (select count(*) from public.folders where parent_id = :root) + (select count(*) from public.notes where folder_id = :root) "
               "+ (select count(*) from public.canvases where folder_id = :root)"
            << "select (select count(*) from public.folders where id = :x) + (select count(*) from public.notes where id = :scope) "
               "+ (select count(*) from public.canvases where id = :y)" << 3;
    }
    void cascade()
    {
        QFETCH(QString, setup);
        QFETCH(QString, owner);
        QFETCH(QString, table);
        QFETCH(QString, remaining);
        QFETCH(QString, survivors);
        QFETCH(int, survivorCount);
        // Holds the fixed user ids under A, B and C, plus the ids generated for this data row.
        QHash<QString, QString> ids;
        for (const QString& who : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            ids.insert(who, world->id(who));
        // New ids for every data row mean that leftovers of earlier rows cannot match these
        // queries. The form without braces serves both the SQL literals and the REST filter.
        for (const QString& key : {QStringLiteral("root"), QStringLiteral("scope"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")})
            ids.insert(key, QUuid::createUuid().toString(QUuid::WithoutBraces));
        // The setup holds several statements, while PostgreSQL accepts parameters for one
        // statement at a time. That is why the ids are written into the text by expand and not
        // passed as $1, $2.
        world->harness().server().database().connection().execScript(expand(setup, ids));
        // Without this check a setup that created no dependants would pass the zero count after
        // the delete.
        QVERIFY(world->count(expand(remaining, ids)) > 0);

        // Someone else cannot delete it; its owner can, and everything belonging to it goes.
        const QString stranger = owner == QStringLiteral("C") ? QStringLiteral("B") : QStringLiteral("C");
        // Zero rows covers both a refusal and a delete that matches nothing. Had the root been
        // removed here, the owner's delete below would find no row and fail.
        QCOMPARE(SchemaWorld::run(world->from(stranger, table).remove().eq(QStringLiteral("id"), ids.value(QStringLiteral("root")))
                                      .select(QStringLiteral("id"))).rows.size(), 0);
        const Outcome o = SchemaWorld::run(world->from(owner, table).remove().eq(QStringLiteral("id"), ids.value(QStringLiteral("root")))
                                               .select(QStringLiteral("id")));
        QVERIFY2(o.ok, qPrintable(o.code));
        // Only the row named by the filter is reported back: 1 even when three comments disappear.
        QCOMPARE(o.rows.size(), 1);
        QCOMPARE(world->count(expand(remaining, ids)), qint64(0));
        QCOMPARE(world->count(expand(survivors, ids)), qint64(survivorCount));
    }

    // A reply names a comment of the same note or post.
    void replyToAnotherThreadRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("parentKey");
        QTest::newRow("note comment") << "note_comments" << "note_id";
        QTest::newRow("board comment") << "comments" << "board_id";
    }
    void replyToAnotherThreadRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, parentKey);
        const QString a = world->id(QStringLiteral("A"));
        // Chooses the parent to create: a public note, so that B may comment on it, or a board
        // post, which is inserted without sharing columns.
        const bool notes = table == QStringLiteral("note_comments");
        const QString parentSql = notes ? QStringLiteral("insert into public.notes (title, content, creator_id, is_shared, can_fork, sharing_type) "
                                                         "values ('n', '[]', $1, true, true, 'public') returning id")
                                        : QStringLiteral("insert into public.boards (title, board_name, content, creator_id) "
                                                         "values ('t', '🆓자유게시판', '[]', $1) returning id");
        // Two parents made by the same statement, alike in everything but their id, so nothing
        // else can explain a different outcome.
        const QString first = world->scalar(parentSql, {a});
        const QString second = world->scalar(parentSql, {a});
        // arg fills %1 and %2 with the table and column names, which cannot be passed as
        // parameters; $1 and $2 stay in the text for the values. For notes it starts "insert into
        // public.note_comments (note_id, creator_id, content)".
        const QString comment = world->scalar(QStringLiteral("insert into public.%1 (%2, creator_id, content) values ($1, $2, 'c') returning id")
                                                  .arg(table, parentKey),
                                              {first, a});
        // The reply is placed under the second parent but names a comment of the first.
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("B"), table).insert(QJsonObject{
            {parentKey, second}, {QStringLiteral("creator_id"), world->id(QStringLiteral("B"))},
            {QStringLiteral("content"), QStringLiteral("@alice r")}, {QStringLiteral("parent_id"), comment}}));
        QVERIFY(!o.ok);
        // 409 is a conflict with stored data, unlike the 403 of a missing right: B may write here,
        // but this parent does not belong to this thread.
        QCOMPARE(o.status, 409);
        // The control: the same insert with only the parent changed to the first one must succeed,
        // which shows that the mismatch alone caused the refusal.
        const Outcome same = SchemaWorld::run(world->from(QStringLiteral("B"), table).insert(QJsonObject{
            {parentKey, first}, {QStringLiteral("creator_id"), world->id(QStringLiteral("B"))},
            {QStringLiteral("content"), QStringLiteral("@alice r")}, {QStringLiteral("parent_id"), comment}}));
        QVERIFY2(same.ok, qPrintable(same.code));
    }

    void roomsAndMessagesAreTheOwners()
    {
        const QString room = world->scalar(QStringLiteral("insert into public.llm_chats (user_id, title) values ($1, 'New Chat') returning id"),
                                           {world->id(QStringLiteral("A"))});
        // B gives their own id as the author, so the message is honest about who writes it and
        // only the room is someone else's.
        const QJsonObject message{{QStringLiteral("chat_id"), room}, {QStringLiteral("user_id"), world->id(QStringLiteral("B"))},
                                  {QStringLiteral("role"), QStringLiteral("Human")}, {QStringLiteral("content"), QStringLiteral("x")}};
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("llm_chat_messages")).insert(message)).status, 403);
        // An update of another user's room is not an error; it matches no row, so the returned
        // list is empty.
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("llm_chats")).update({{QStringLiteral("title"), QStringLiteral("x")}})
                                      .eq(QStringLiteral("id"), room).select(QStringLiteral("id"))).rows.size(), 0);
        // Copying the object and then replacing one key keeps room, role and content the same as
        // in the refused message.
        QJsonObject own = message;
        own.insert(QStringLiteral("user_id"), world->id(QStringLiteral("A")));
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("llm_chat_messages")).insert(own)).ok);
        // Read after A's message is stored, so an empty list means that it is hidden from B and
        // not that the room is empty.
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("llm_chat_messages")).select().eq(QStringLiteral("chat_id"), room)).rows.size(), 0);
        // Exactly one message: A's own is there, and B's refused attempt left nothing beside it.
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("llm_chat_messages")).select().eq(QStringLiteral("chat_id"), room)).rows.size(), 1);
    }
};

// Supplies main with a QCoreApplication; the moc output included below holds the meta-object
// through which Qt Test finds the slots.
QTEST_GUILESS_MAIN(CascadesTest)
#include "cascades_test.moc"
