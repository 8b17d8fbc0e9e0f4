// Board posts and comments (anonymous writers stay anonymous), notices and mentions.
#include "schema_world.h"

#include "support/widgets/await.h"

#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace vantorel;
using namespace vantorel::testing;

namespace {
// Checks what each user may read and write around board posts, comments, likes, notices and
// mentions, above all that A's id does not reach others through an anonymous row. Requests go out
// as A, B, C or a signed-out caller, and direct SQL then shows what was really stored. Setup
// creates A's posts and comment and B's notes once; the tests share these rows and add notices and
// likes around them. Qt Test runs the slots in the order they are declared, and some expected
// counts and titles depend on that order.
const QString kBoard = QStringLiteral("🗨️허언증갤러리");
}

class BoardAccessTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SchemaWorld> world;
    // Filled once by initTestCase and not reassigned afterwards. Data tables refer to these
    // members by name, as in "anonPost", and the test functions look up the id.
    QString anonPost, namedPost, anonComment;      // A's
    QString bPublicNote, bPrivateNote, bNoteComment; // B's; the comment is on the public note

    QString id(const char* who) const { return world->id(QString::fromLatin1(who)); }

    // Builds a row written by A in either form. A named post carries a JSON null as
    // anonymous_name, which is why both sides of the ternary are QJsonValue. postWrites() takes
    // the same row as the base of its updates.
    QJsonObject post(bool anonymous)
    {
        return {{QStringLiteral("title"), QStringLiteral("제목")},
                {QStringLiteral("board_name"), kBoard},
                {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("insert"), QStringLiteral("본문\n")}}}},
                {QStringLiteral("creator_id"), id("A")},
                {QStringLiteral("is_anonymous"), anonymous},
                {QStringLiteral("anonymous_name"), anonymous ? QJsonValue(QStringLiteral("익명1")) : QJsonValue()},
                {QStringLiteral("like_count"), 0},
                {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00.000+09:00")},
                {QStringLiteral("updated_at"), QStringLiteral("2025-05-01T09:30:00.000+09:00")}};
    }

    // The new row's id, read as its writer through the view.
    QString newestPost()
    {
        // Takes the row with the latest created_at, so it finds the post just inserted only if
        // that post has the latest date of all; id merely breaks ties.
        return world->scalar(QStringLiteral("select id from public.boards order by created_at desc, id desc limit 1"));
    }

    // The from argument fills from_user_id and is independent of the user who sends the request,
    // which lets a test forge it. By default recipient is sent as null and the server must work
    // out the receiver from the target. An empty related also becomes null.
    QJsonObject notice(const QString& from, const QString& type, const QString& targetType, const QString& target,
                       const QString& related = {}, const QJsonValue& recipient = QJsonValue())
    {
        return {{QStringLiteral("user_id"), recipient},
                {QStringLiteral("type"), type},
                {QStringLiteral("title"), QStringLiteral("새로운 댓글")},
                {QStringLiteral("body"), QStringLiteral("본문")},
                {QStringLiteral("related_id"), related.isEmpty() ? QJsonValue() : QJsonValue(related)},
                {QStringLiteral("target_type"), targetType},
                {QStringLiteral("target_id"), target},
                {QStringLiteral("from_user_id"), from},
                {QStringLiteral("is_read"), false},
                {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00.000+09:00")}};
    }

    // Reads of notices have to list their columns, because "*" takes in from_user_id and is
    // refused, see writerIdNotSelectable(). This list leaves that column out.
    static QString noticeColumns()
    {
        return QStringLiteral("id,user_id,type,title,body,related_id,target_type,target_id,is_read,created_at,read_at");
    }

private slots:
    void initTestCase()
    {
        try {
            world = std::make_unique<SchemaWorld>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        auto& a = world->as(QStringLiteral("A"));
        await(a.from(QStringLiteral("boards")).insert(post(true)).execute());
        // Has to be read before the named post goes in, since newestPost() knows only the latest
        // row.
        anonPost = newestPost();
        QJsonObject named = post(false);
        // One day later than the anonymous post, so that newestPost() picks this one; with equal
        // dates the ids would decide.
        named.insert(QStringLiteral("created_at"), QStringLiteral("2025-05-02T09:30:00.000+09:00"));
        await(a.from(QStringLiteral("boards")).insert(named).execute());
        namedPost = newestPost();
        await(a.from(QStringLiteral("comments")).insert(QJsonObject{
            {QStringLiteral("board_id"), anonPost}, {QStringLiteral("creator_id"), id("A")}, {QStringLiteral("is_anonymous"), true},
            {QStringLiteral("parent_id"), QJsonValue()}, {QStringLiteral("content"), QStringLiteral("첫 댓글")},
            {QStringLiteral("created_at"), QStringLiteral("2025-05-01T10:00:00.000+09:00")},
            {QStringLiteral("anonymous_name"), QStringLiteral("익명1")}}).execute());
        // Without a filter, this relies on the comment above being the only one in the table.
        anonComment = world->scalar(QStringLiteral("select id from public.comments"));
        // $2 is used twice, so is_shared and can_fork are both true for the public note and both
        // false for the private one.
        const QString noteSql = QStringLiteral(
            "insert into public.notes (title, content, creator_id, is_shared, can_fork, sharing_type) "
            "values ('n', '[]', $1, $2, $2, $3) returning id");
        bPublicNote = world->scalar(noteSql, {id("B"), QStringLiteral("true"), QStringLiteral("public")});
        bPrivateNote = world->scalar(noteSql, {id("B"), QStringLiteral("false"), QStringLiteral("private")});
        bNoteComment = world->scalar(QStringLiteral("insert into public.note_comments (note_id, creator_id, content) "
                                                    "values ($1, $2, 'c') returning id"), {bPublicNote, id("B")});
    }

    // What each reader receives as the writer of a post or comment.
    void writerIdThroughViews_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("creator"); // "" or the writer "A"
        QTest::newRow("B, A's anonymous post") << "B" << "board_posts" << "anonPost" << "";
        QTest::newRow("A, own anonymous post") << "A" << "board_posts" << "anonPost" << "A";
        QTest::newRow("B, A's named post") << "B" << "board_posts" << "namedPost" << "A";
        QTest::newRow("B, A's anonymous comment") << "B" << "board_comments" << "anonComment" << "";
        QTest::newRow("A, own anonymous comment") << "A" << "board_comments" << "anonComment" << "A";
        QTest::newRow("C, A's anonymous comment") << "C" << "board_comments" << "anonComment" << "";
    }
    // An anonymous row stays visible to other readers, so exactly one row must come back; what
    // changes with the reader is creator_id. B gets it empty for A's anonymous post, while A gets
    // A's id for the same row.
    void writerIdThroughViews()
    {
        QFETCH(QString, reader);
        QFETCH(QString, view);
        QFETCH(QString, row);
        QFETCH(QString, creator);
        const QString rowId = row == QStringLiteral("anonPost") ? anonPost : row == QStringLiteral("namedPost") ? namedPost : anonComment;
        const Outcome o = SchemaWorld::run(world->from(reader, view).select().eq(QStringLiteral("id"), rowId));
        QVERIFY2(o.ok, qPrintable(o.code));
        QCOMPARE(o.rows.size(), 1);
        const QJsonObject r = o.rows.first().toObject();
        QCOMPARE(r.value(QStringLiteral("creator_id")).toString(), creator.isEmpty() ? QString() : world->id(creator));
        // Searches the whole reply, not only creator_id, for A's id. The second half switches the
        // check off where the id is expected, as for the named post.
        QVERIFY(!QJsonDocument(o.rows).toJson().contains(world->id(QStringLiteral("A")).toUtf8()) || !creator.isEmpty());
    }

    // Every way to reach the writer's id from the tables is refused.
    void writerIdNotSelectable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("filterColumn");
        QTest::newRow("boards creator_id") << "boards" << "creator_id" << "";
        QTest::newRow("boards *") << "boards" << "*" << "";
        // Only id would be returned here, but the filter alone would tell B which posts are A's,
        // so using the column in a condition must be refused as well.
        QTest::newRow("boards filtered by creator_id") << "boards" << "id" << "creator_id";
        QTest::newRow("comments creator_id") << "comments" << "creator_id" << "";
        QTest::newRow("comments filtered by creator_id") << "comments" << "id" << "creator_id";
        QTest::newRow("notifications *") << "notifications" << "*" << "";
        QTest::newRow("notifications from_user_id") << "notifications" << "from_user_id" << "";
    }
    // Runs each query as B. The tables must answer with an error, because an empty result would
    // look the same as a filter that matched nothing.
    void writerIdNotSelectable()
    {
        QFETCH(QString, table);
        QFETCH(QString, select);
        QFETCH(QString, filterColumn);
        auto query = world->from(QStringLiteral("B"), table).select(select);
        if (!filterColumn.isEmpty())
            query = query.eq(filterColumn, id("A"));
        const Outcome o = SchemaWorld::run(query);
        QVERIFY(!o.ok);
        QCOMPARE(o.status, 403);
        // PostgreSQL's code for insufficient privilege, which shows that missing rights stopped
        // the query and not a malformed request.
        QCOMPARE(o.code, QStringLiteral("42501"));
    }

    // A wrote two posts, but the filter sees the same blanked creator_id that the view returns, so
    // just the named one matches. Otherwise B could find the anonymous post by asking for A's id.
    void viewFilterOnWriterFindsNamedRowsOnly()
    {
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("board_posts"))
                                               .select(QStringLiteral("id")).eq(QStringLiteral("creator_id"), id("A")));
        QVERIFY(o.ok);
        QCOMPARE(o.rows.size(), 1);
        QCOMPARE(o.rows.first().toObject().value(QStringLiteral("id")).toString(), namedPost);
        const Outcome anon = SchemaWorld::run(world->from(QStringLiteral("anon"), QStringLiteral("board_posts")).select());
        QVERIFY(!anon.ok);
        QCOMPARE(anon.status, 401);
    }

    // B answers A's anonymous post and comment without knowing A's id: the server finds A,
    // and B cannot read back what names A.
    void answersReachTheAnonymousWriter()
    {
        auto& b = world->as(QStringLiteral("B"));
        // No recipient is passed, so user_id goes out as null, and the server has to take the
        // receiver from anonPost.
        QVERIFY(SchemaWorld::run(b.from(QStringLiteral("notifications"))
                                     .insert(notice(id("B"), QStringLiteral("board_comment"), QStringLiteral("board"), anonPost))).ok);
        QVERIFY(SchemaWorld::run(b.from(QStringLiteral("notifications"))
                                     .insert(notice(id("B"), QStringLiteral("reply_comment"), QStringLiteral("board"), anonPost, anonComment))).ok);
        QVERIFY(SchemaWorld::run(b.from(QStringLiteral("mentions")).insert(QJsonObject{
            {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {QStringLiteral("comment_id"), anonComment}, {QStringLiteral("from_user_id"), id("B")},
            {QStringLiteral("to_user_id"), QJsonValue()}, {QStringLiteral("board_id"), anonPost},
            {QStringLiteral("created_at"), QStringLiteral("2025-05-01T10:05:00.000+09:00")}, {QStringLiteral("is_read"), false},
            {QStringLiteral("is_anonymous"), false}, {QStringLiteral("anonymous_name"), QJsonValue()},
            {QStringLiteral("content"), QStringLiteral("'bob'님이 회원님의 댓글에 답글을 달았습니다.")}})).ok);

        // Gives -1 for a refused select, so that an expected 0 means the query ran and found
        // nothing.
        const auto rows = [&](const QString& who, const QString& table, const QString& columns) {
            const Outcome o = SchemaWorld::run(world->from(who, table).select(columns));
            return o.ok ? int(o.rows.size()) : -1;
        };
        // Holds only while this test runs before noticeRecipient(), whose "board comment on a
        // named post" row would give A a third notice.
        QCOMPARE(rows(QStringLiteral("A"), QStringLiteral("notifications"), noticeColumns()), 2);
        QCOMPARE(rows(QStringLiteral("A"), QStringLiteral("mentions"), QStringLiteral("*")), 1);
        QCOMPARE(rows(QStringLiteral("B"), QStringLiteral("notifications"), noticeColumns()), 0);
        QCOMPARE(rows(QStringLiteral("B"), QStringLiteral("mentions"), QStringLiteral("*")), 0);
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.notifications where user_id = $1 and from_user_id = $2"),
                              {id("A"), id("B")}),
                 qint64(2));
    }

    // Who receives a notice is decided by its target; forged or stray notices are refused.
    void noticeRecipient_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("targetType");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("related");
        QTest::addColumn<QString>("sentRecipient");
        QTest::addColumn<QString>("recipient"); // "": refused
        // C is sent as the receiver but B must be stored, because B created the note.
        QTest::newRow("note comment, aimed at C") << "A" << "A" << "note_comment" << "note" << "bPublicNote" << "" << "C" << "B";
        QTest::newRow("merge request") << "A" << "A" << "merge_request" << "note" << "bPublicNote" << "" << "" << "B";
        QTest::newRow("note reply") << "C" << "C" << "reply_comment" << "note" << "bPublicNote" << "bNoteComment" << "" << "B";
        QTest::newRow("board comment on a named post") << "C" << "C" << "board_comment" << "board" << "namedPost" << "" << "" << "A";
        // The request comes from A while from_user_id says C. It must be refused, although A may
        // send such a notice under A's own id, as the first row shows.
        QTest::newRow("sender forges from_user_id") << "A" << "C" << "note_comment" << "note" << "bPublicNote" << "" << "" << "";
        QTest::newRow("on one's own note") << "B" << "B" << "note_comment" << "note" << "bPublicNote" << "" << "" << "";
        QTest::newRow("unknown type") << "A" << "A" << "like" << "note" << "bPublicNote" << "" << "" << "";
        QTest::newRow("note the sender cannot read") << "A" << "A" << "note_comment" << "note" << "bPrivateNote" << "" << "" << "";
        // anonComment belongs to anonPost, but the target is namedPost; the related comment has to
        // sit under the target.
        QTest::newRow("reply naming a comment of another post") << "C" << "C" << "reply_comment" << "board" << "namedPost" << "anonComment" << "" << "";
        // The id is that of a note A can read, yet target_type says board, and this mismatch must
        // be refused.
        QTest::newRow("note comment posing as a board notice") << "A" << "A" << "note_comment" << "board" << "bPublicNote" << "" << "" << "";
        QTest::newRow("signed out") << "anon" << "A" << "note_comment" << "note" << "bPublicNote" << "" << "" << "";
    }
    // An empty recipient in the data means the insert must fail and leave no row. Otherwise the
    // row must exist with the id of the expected receiver, whatever was sent.
    void noticeRecipient()
    {
        QFETCH(QString, sender);
        QFETCH(QString, from);
        QFETCH(QString, type);
        QFETCH(QString, targetType);
        QFETCH(QString, target);
        QFETCH(QString, related);
        QFETCH(QString, sentRecipient);
        QFETCH(QString, recipient);
        // An empty name is not in the map, so value() returns an empty string, which notice()
        // turns into null for related.
        const QHash<QString, QString> ids = {{QStringLiteral("bPublicNote"), bPublicNote}, {QStringLiteral("bPrivateNote"), bPrivateNote},
                                             {QStringLiteral("namedPost"), namedPost}, {QStringLiteral("anonPost"), anonPost},
                                             {QStringLiteral("bNoteComment"), bNoteComment}, {QStringLiteral("anonComment"), anonComment}};
        // The sender cannot read the notice back, so a fresh UUID in body lets SQL find exactly
        // this row among those left by other tests.
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject row = notice(world->id(from), type, targetType, ids.value(target), ids.value(related),
                                 sentRecipient.isEmpty() ? QJsonValue() : QJsonValue(world->id(sentRecipient)));
        row.insert(QStringLiteral("body"), marker);
        const Outcome o = SchemaWorld::run(world->from(sender, QStringLiteral("notifications")).insert(row));
        QCOMPARE(o.ok, !recipient.isEmpty());
        const QString stored = world->scalar(QStringLiteral("select user_id from public.notifications where body = $1"), {marker});
        QCOMPARE(stored, recipient.isEmpty() ? QString() : world->id(recipient));
    }

    // Only the recipient reads, marks and deletes a notice.
    void noticeRecipientOnly_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("rows");
        QTest::newRow("sender reads") << "A" << "read" << 0;
        QTest::newRow("sender marks") << "A" << "mark" << 0;
        QTest::newRow("sender deletes") << "A" << "delete" << 0;
        QTest::newRow("stranger marks") << "C" << "mark" << 0;
        QTest::newRow("recipient reads") << "B" << "read" << 1;
        QTest::newRow("recipient marks") << "B" << "mark" << 1;
        QTest::newRow("recipient deletes") << "B" << "delete" << 1;
    }
    // Each data row sends a new notice from A that reaches B as the note's creator, so marks and
    // deletes of earlier rows do not interfere.
    void noticeRecipientOnly()
    {
        QFETCH(QString, who);
        QFETCH(QString, action);
        QFETCH(int, rows);
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QJsonObject row = notice(id("A"), QStringLiteral("note_comment"), QStringLiteral("note"), bPublicNote);
        row.insert(QStringLiteral("body"), marker);
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("notifications")).insert(row)).ok);
        const QString noticeId = world->scalar(QStringLiteral("select id from public.notifications where body = $1"), {marker});
        auto table = world->from(who, QStringLiteral("notifications"));
        Outcome o;
        // The mark case filters by B's id even when A or C runs it. The filter would match the
        // row, so a result of zero comes from the access rules alone.
        if (action == QStringLiteral("read"))
            o = SchemaWorld::run(table.select(noticeColumns()).eq(QStringLiteral("id"), noticeId));
        else if (action == QStringLiteral("mark"))
            o = SchemaWorld::run(table.update({{QStringLiteral("is_read"), true}, {QStringLiteral("read_at"), QStringLiteral("2025-05-01T10:00:00.000+09:00")}})
                                     .eq(QStringLiteral("user_id"), id("B")).eq(QStringLiteral("is_read"), false)
                                     .eq(QStringLiteral("id"), noticeId).select(QStringLiteral("id")));
        else
            o = SchemaWorld::run(table.remove().eq(QStringLiteral("id"), noticeId).select(QStringLiteral("id")));
        // Acting on a notice one may not see succeeds with zero rows, so only the row count and
        // the stored state tell the cases apart.
        QVERIFY2(o.ok, qPrintable(o.code));
        QCOMPARE(o.rows.size(), rows);
        // coalesce turns a missing row into 'gone', which keeps a deleted notice apart from one
        // whose is_read is false.
        const QString state = world->scalar(QStringLiteral("select coalesce((select is_read::text from public.notifications where id = $1), 'gone')"), {noticeId});
        QCOMPARE(state, rows == 0 || action == QStringLiteral("read") ? QStringLiteral("false")
                        : action == QStringLiteral("mark")            ? QStringLiteral("true")
                                                                      : QStringLiteral("gone"));
    }

    // B may update a notice to mark it read, but setting user_id is an error with 403. The filter
    // selects B's own notices, so it is the change of receiver that is refused.
    void recipientCannotRetargetANotice()
    {
        QJsonObject row = notice(id("A"), QStringLiteral("note_comment"), QStringLiteral("note"), bPublicNote);
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("notifications")).insert(row)).ok);
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("notifications"))
                                               .update({{QStringLiteral("user_id"), id("C")}}).eq(QStringLiteral("user_id"), id("B")));
        QVERIFY(!o.ok);
        QCOMPARE(o.status, 403);
    }

    // Posts change only by their writer; the writer cannot change who wrote it or the like count.
    void postWrites_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("rows");
        QTest::newRow("B updates A's post") << "B" << "update" << 0;
        QTest::newRow("B deletes A's post") << "B" << "delete" << 0;
        QTest::newRow("B deletes A's comment") << "B" << "delete_comment" << 0;
        // Has to stay last: it changes the title for good, and the rows before it expect the
        // original one.
        QTest::newRow("A updates own post") << "A" << "update" << 1;
    }
    // A write to someone else's row gives zero rows without an error, so the stored post and
    // comment are checked by SQL after each case.
    void postWrites()
    {
        QFETCH(QString, writer);
        QFETCH(QString, kind);
        QFETCH(int, rows);
        auto& client = world->as(writer);
        Outcome o;
        if (kind == QStringLiteral("update")) {
            QJsonObject row = post(false);
            row.insert(QStringLiteral("title"), QStringLiteral("고친 제목"));
            // A tries to hand the post over to C, and B tries to claim it. Like the count of 99
            // and the new date, this must have no effect.
            row.insert(QStringLiteral("creator_id"), world->id(writer == QStringLiteral("A") ? QStringLiteral("C") : writer));
            row.insert(QStringLiteral("like_count"), 99);
            row.insert(QStringLiteral("created_at"), QStringLiteral("2030-01-01T00:00:00.000Z"));
            o = SchemaWorld::run(client.from(QStringLiteral("boards")).update(row).eq(QStringLiteral("id"), namedPost).select(QStringLiteral("id")));
        } else if (kind == QStringLiteral("delete")) {
            o = SchemaWorld::run(client.from(QStringLiteral("boards")).remove().eq(QStringLiteral("id"), namedPost).select(QStringLiteral("id")));
        } else {
            o = SchemaWorld::run(client.from(QStringLiteral("comments")).remove().eq(QStringLiteral("board_id"), anonPost)
                                     .eq(QStringLiteral("id"), anonComment).select(QStringLiteral("id")));
        }
        // Even A's update passes: the protected values are dropped, not rejected, so the title
        // changes while writer, likes and date keep their stored values.
        QVERIFY2(o.ok, qPrintable(o.code));
        QCOMPARE(o.rows.size(), rows);
        const devserver::PgResult r = world->harness().sql(
            QStringLiteral("select title, creator_id::text, like_count, created_at from public.boards where id = $1"), {namedPost});
        QCOMPARE(r.rows(), 1);
        QCOMPARE(r.text(0, 0), rows ? QStringLiteral("고친 제목") : QStringLiteral("제목"));
        QCOMPARE(r.text(0, 1), id("A"));
        QCOMPARE(r.text(0, 2), QStringLiteral("0"));
        // The date set in initTestCase, 09:30 at +09:00, is 00:30 in UTC; the 2030 date sent above
        // must not appear.
        QCOMPARE(r.text(0, 3), QStringLiteral("2025-05-02 00:30:00+00"));
        QCOMPARE(world->count(QStringLiteral("select count(*) from public.comments where id = $1"), {anonComment}), qint64(1));
    }

    // Starts from the 0 that postWrites() confirmed. B and C like the post, C twice, which gives 2
    // because the repeat is ignored; C's removal then gives 1.
    void postLikesCountedByTheServer()
    {
        const auto like = [&](const QString& who) {
            return SchemaWorld::run(world->from(who, QStringLiteral("like_boards"))
                                        .upsert(QJsonObject{{QStringLiteral("user_id"), world->id(who)}, {QStringLiteral("board_id"), namedPost}},
                                                {.onConflict = QStringLiteral("user_id,board_id"), .ignoreDuplicates = true}));
        };
        const auto likeCount = [&] {
            const Outcome o = SchemaWorld::run(world->from(QStringLiteral("C"), QStringLiteral("board_posts"))
                                                   .select(QStringLiteral("like_count")).eq(QStringLiteral("id"), namedPost));
            return o.rows.first().toObject().value(QStringLiteral("like_count")).toInt();
        };
        QVERIFY(like(QStringLiteral("B")).ok);
        QVERIFY(like(QStringLiteral("C")).ok);
        QVERIFY(like(QStringLiteral("C")).ok);
        QCOMPARE(likeCount(), 2);
        // Likes of posts are public to signed-in users; B cannot like in C's name.
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("like_boards")).select().eq(QStringLiteral("board_id"), namedPost)).rows.size(), 2);
        // A has not liked the post, so no duplicate can explain the refusal: it comes from B
        // sending another user's id.
        const Outcome forged = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("like_boards")).insert(QJsonObject{
            {QStringLiteral("user_id"), id("A")}, {QStringLiteral("board_id"), namedPost}}));
        QCOMPARE(forged.status, 403);
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("C"), QStringLiteral("like_boards")).remove()
                                     .eq(QStringLiteral("user_id"), id("C")).eq(QStringLiteral("board_id"), namedPost)).ok);
        QCOMPARE(likeCount(), 1);
    }

    // B likes A's anonymous comment, and A, though its writer, sees no like row; likes of posts
    // can be listed by others. The selects have no filter, so the counts rely on B having no other
    // comment like.
    void commentLikesArePrivate()
    {
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("like_comments")).insert(QJsonObject{
            {QStringLiteral("comment_id"), anonComment}, {QStringLiteral("user_id"), id("B")}, {QStringLiteral("board_id"), anonPost}})).ok);
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("like_comments")).select()).rows.size(), 1);
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("like_comments")).select()).rows.size(), 0);
    }
};

QTEST_GUILESS_MAIN(BoardAccessTest)
#include "board_access_test.moc"
