// Saved scripts and templates: cells replaced by their owner only, counters kept by the server.
#include "schema_world.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

// Sends requests to one shared schema world as the users A, B and C or as a signed-out caller,
// then compares the replies with what direct SQL finds in the tables. The world is built once and
// no test clears its rows, so each test makes its own script or template as A and works with the
// id it got back. Script cells are written through a stored procedure, while likes and uses go in
// as plain rows and must show up in the parent's counters.
class AutomationAccessTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SchemaWorld> world;

    QString a() const { return world->id(QStringLiteral("A")); }

    // Inserts as A and reads the new id from the first returned row, so the insert has to succeed.
    // The counts 40 and 7 matter to counters(), which must find 0/0 afterwards.
    QString insertScript(bool isPublic)
    {
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("custom_scripts")).insert(QJsonObject{
            {QStringLiteral("user_id"), a()}, {QStringLiteral("name"), QStringLiteral("s")}, {QStringLiteral("is_public"), isPublic},
            {QStringLiteral("share_level"), QStringLiteral("view_only")}, {QStringLiteral("likes_count"), 40}, {QStringLiteral("usage_count"), 7},
            {QStringLiteral("created_at"), QStringLiteral("2025-05-01T09:30:00.000+09:00")},
            {QStringLiteral("updated_at"), QStringLiteral("2025-05-01T09:30:00.000+09:00")}}).select(QStringLiteral("id")));
        return o.rows.first().toObject().value(QStringLiteral("id")).toString();
    }

    // Works like insertScript(), with 5 and 5 as the counts the server has to discard.
    QString insertTemplate()
    {
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("automation_templates")).insert(QJsonObject{
            {QStringLiteral("name"), QStringLiteral("t")}, {QStringLiteral("template_version"), QStringLiteral("1.0")},
            {QStringLiteral("created_by"), a()}, {QStringLiteral("is_public"), true}, {QStringLiteral("share_level"), QStringLiteral("fork_edit")},
            {QStringLiteral("template_data"), QJsonObject{{QStringLiteral("nodes"), QJsonArray()}}},
            {QStringLiteral("likes_count"), 5}, {QStringLiteral("usage_count"), 5}}).select(QStringLiteral("id")));
        return o.rows.first().toObject().value(QStringLiteral("id")).toString();
    }

    // The position in codes becomes cell_order, counted from 0. The list replaces the stored cells
    // and is not merged with them: one old cell plus three codes leaves three rows, and an empty
    // list leaves none.
    Outcome replaceCells(const QString& who, const QString& script, const QStringList& codes)
    {
        return world->rpc(who, QStringLiteral("replace_script_cells"),
                          {{QStringLiteral("p_script_id"), script}, {QStringLiteral("p_codes"), QJsonArray::fromStringList(codes)}});
    }

private slots:
    void initTestCase()
    {
        // QFAIL records the message and returns, after which Qt Test skips the test functions, so
        // none of them runs with a null world.
        try {
            world = std::make_unique<SchemaWorld>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void replaceScriptCells_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("replaced");
        // The last code is empty and must still be stored as a cell of its own, so cell_order runs
        // 0, 1, 2.
        QTest::newRow("owner, three cells") << "A" << QStringList{QStringLiteral("print(1)"), QStringLiteral("x = 2"), QString()} << true;
        QTest::newRow("owner, no cells") << "A" << QStringList{} << true;
        QTest::newRow("reader of a public script") << "B" << QStringList{QStringLiteral("import os")} << false;
        QTest::newRow("signed out") << "anon" << QStringList{QStringLiteral("import os")} << false;
    }
    // Stores one "old" cell as A before the call under test. A refused call must leave exactly
    // that row, and an accepted one only the new codes, so a partial delete or an append would
    // show.
    void replaceScriptCells()
    {
        QFETCH(QString, caller);
        QFETCH(QStringList, codes);
        QFETCH(bool, replaced);
        const QString script = insertScript(true);
        QVERIFY(replaceCells(QStringLiteral("A"), script, {QStringLiteral("old")}).ok);
        const Outcome o = replaceCells(caller, script, codes);
        QCOMPARE(o.ok, replaced);
        const devserver::PgResult stored = world->harness().sql(
            QStringLiteral("select cell_order, code_content, cell_type from public.custom_script_cells where script_id = $1 order by cell_order"), {script});
        if (!replaced) {
            QCOMPARE(o.status, caller == QStringLiteral("anon") ? 401 : 403);
            QCOMPARE(stored.rows(), 1);
            QCOMPARE(stored.text(0, 1), QStringLiteral("old"));
            return;
        }
        QCOMPARE(o.rows.size(), codes.size());
        QCOMPARE(stored.rows(), int(codes.size()));
        for (int i = 0; i < codes.size(); ++i) {
            QCOMPARE(o.rows.at(i).toObject().value(QStringLiteral("cell_order")).toInt(), i);
            QCOMPARE(o.rows.at(i).toObject().value(QStringLiteral("code_content")).toString(), codes.at(i));
            // replaceCells() sends no cell type, so python has to be filled in on the server side.
            QCOMPARE(stored.text(i, 2), QStringLiteral("python"));
        }
    }

    void cellsFollowTheScript_data()
    {
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<int>("rows");
        QTest::newRow("public script") << true << 1;
        QTest::newRow("private script") << false << 0;
    }
    // B reads A's script with its cells nested in the same reply. For a private script the query
    // still succeeds but returns no row: the access rules hide it instead of raising an error.
    void cellsFollowTheScript()
    {
        QFETCH(bool, isPublic);
        QFETCH(int, rows);
        const QString script = insertScript(isPublic);
        QVERIFY(replaceCells(QStringLiteral("A"), script, {QStringLiteral("code")}).ok);
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("custom_scripts"))
                                               .select(QStringLiteral("*,custom_script_cells(id,cell_order,code_content)"))
                                               .eq(QStringLiteral("id"), script));
        QVERIFY(o.ok);
        QCOMPARE(o.rows.size(), rows);
        if (rows)
            QCOMPARE(o.rows.first().toObject().value(QStringLiteral("custom_script_cells")).toArray().size(), 1);
        // Reading gives no right to delete: B gets zero deleted rows back for the public script as
        // well as the private one.
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), QStringLiteral("custom_script_cells")).remove()
                                      .eq(QStringLiteral("script_id"), script).select(QStringLiteral("id"))).rows.size(), 0);
    }

    // Likes and uses move the counters by one, never below 0; values clients send are ignored.
    void counters_data()
    {
        QTest::addColumn<QString>("kind"); // script or template
        QTest::newRow("saved script") << "script";
        QTest::newRow("template") << "template";
    }
    // Both kinds go through one sequence on a single id, each count building on the step before:
    // 0/0, 2/0 after the likes, 1/0 after unliking, 1/2 after two uses.
    void counters()
    {
        QFETCH(QString, kind);
        const bool script = kind == QStringLiteral("script");
        const QString id = script ? insertScript(true) : insertTemplate();
        const QString table = script ? QStringLiteral("custom_scripts") : QStringLiteral("automation_templates");
        const QString likes = script ? QStringLiteral("custom_script_likes") : QStringLiteral("automation_template_likes");
        const QString usage = script ? QStringLiteral("custom_script_usage") : QStringLiteral("automation_template_usage");
        const QString key = script ? QStringLiteral("script_id") : QStringLiteral("template_id");
        const auto counts = [&] {
            const devserver::PgResult r = world->harness().sql(QStringLiteral("select likes_count, usage_count from public.%1 where id = $1").arg(table), {id});
            return QStringLiteral("%1/%2").arg(r.text(0, 0), r.text(0, 1));
        };
        QCOMPARE(counts(), QStringLiteral("0/0"));
        // A repeated like collides on the pair of parent id and user id and is ignored, yet the
        // request succeeds. B once and C twice therefore makes 2, not 3.
        const auto like = [&](const QString& who) {
            return SchemaWorld::run(world->from(who, likes).upsert(QJsonObject{{key, id}, {QStringLiteral("user_id"), world->id(who)}},
                                                                   {.onConflict = key + QStringLiteral(",user_id"), .ignoreDuplicates = true}));
        };
        // Deleting a like that is already gone is no error, so C's second call must leave the
        // counter at 1.
        const auto unlike = [&](const QString& who) {
            return SchemaWorld::run(world->from(who, likes).remove().eq(key, id).eq(QStringLiteral("user_id"), world->id(who)));
        };
        QVERIFY(like(QStringLiteral("B")).ok);
        QVERIFY(like(QStringLiteral("C")).ok);
        QVERIFY(like(QStringLiteral("C")).ok);
        QCOMPARE(counts(), QStringLiteral("2/0"));
        QVERIFY(unlike(QStringLiteral("C")).ok);
        QVERIFY(unlike(QStringLiteral("C")).ok);
        QCOMPARE(counts(), QStringLiteral("1/0"));
        // Uses are not unique per user: the same object inserted twice counts twice, taking usage
        // from 0 to 2.
        QJsonObject use{{key, id}, {QStringLiteral("user_id"), world->id(QStringLiteral("B"))},
                        {QStringLiteral("action_type"), script ? QStringLiteral("add_to_scenario") : QStringLiteral("use_template")}};
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("B"), usage).insert(use)).ok);
        QVERIFY(SchemaWorld::run(world->from(QStringLiteral("B"), usage).insert(use)).ok);
        QCOMPARE(counts(), QStringLiteral("1/2"));
        // Nobody writes a counter directly, the owner included.
        const Outcome direct = SchemaWorld::run(world->from(QStringLiteral("A"), table).update({{QStringLiteral("likes_count"), 100}}).eq(QStringLiteral("id"), id));
        // An explicit update of the counter is rejected with an error, whereas counts sent along
        // with an insert are silently replaced.
        QCOMPARE(direct.status, 403);
        QCOMPARE(counts(), QStringLiteral("1/2"));
        // Likes are private to the liker; usage is recorded under one's own name only.
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("A"), likes).select().eq(key, id)).rows.size(), 0);
        // Only user_id changes in an object that was accepted twice above, so the 403 comes from B
        // recording a use under C's name.
        use.insert(QStringLiteral("user_id"), world->id(QStringLiteral("C")));
        QCOMPARE(SchemaWorld::run(world->from(QStringLiteral("B"), usage).insert(use)).status, 403);
    }

    // A created the template, so ownership is not what is missing: even a plain rename by the
    // creator is refused.
    void templatesAreNeverUpdated()
    {
        const QString id = insertTemplate();
        const Outcome o = SchemaWorld::run(world->from(QStringLiteral("A"), QStringLiteral("automation_templates"))
                                               .update({{QStringLiteral("name"), QStringLiteral("renamed")}}).eq(QStringLiteral("id"), id));
        QCOMPARE(o.status, 403);
    }
};

QTEST_GUILESS_MAIN(AutomationAccessTest)
#include "automation_access_test.moc"
