// Saved scripts and templates against the devserver with two users: what
// each may list, change and delete (also straight through the REST API),
// likes counted once, paging and search of public templates, and the
// template document and run order of script nodes.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "core/error.h"
#include "core/state/provider_container.h"
#include "features/automation/models/automation_template_model.h"
#include "features/automation/models/custom_script_model.h"
#include "features/automation/repositories/automation_template_repo.h"
#include "features/automation/repositories/custom_script_repository.h"
#include "core/error_text.h"
#include "features/automation/view_models/custom_script_view_model.h"
#include "features/automation/view_models/template_notifiers.h"
#include "scenario_fixture.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace vantorel;
using namespace automation;
using testing::await;

namespace {
// Both users are created with this password, and their clients must sign in with the same one.
const QString& password = testing::userPassword;

// The failure's text form, or "" when the task succeeded.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    // await rethrows whatever the task failed with, which is how a refused call turns into
    // comparable text. The value of a successful task is dropped, so a test that needs the value
    // awaits the task itself.
    try {
        await(std::move(task));
    } catch (const std::exception& e) {
        return errorText(e);
    }
    return QString();
}

// Keeps the order of the nodes, so a comparison checks the run order and not just which nodes are
// present.
QStringList idsOf(const QList<ScriptNodePtr>& nodes)
{
    QStringList ids;
    for (const auto& n : nodes)
        ids.append(n->id);
    return ids;
}

// The id doubles as the second constructor argument. No options are passed, so the node starts
// without script cells; tests that need more set the fields afterwards.
ScriptNodePtr plainNode(const QString& id)
{
    return std::make_shared<ScriptNode>(id, id);
}

// An edge is stored by id on both ends, in nextNodes of one and previousNodes of the other, and
// the run order depends on both. nodeRecords sets one end alone to get edges that lead nowhere.
void link(const ScriptNodePtr& from, const ScriptNodePtr& to)
{
    from->addConnection(to->id);
    to->addPreviousConnection(from->id);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, and all of them share one
// harness, two users and one database. Script rows stay from test to test: scriptsOwnedAndShared
// needs to come before other tests that save scripts, and scriptViewModel needs a script of Bob's
// left by earlier ones. The template tests empty their table first, so they don't depend on that
// order. Expected counts come from the database through the harness, beside what the user's own
// client or notifier reports.
class ScriptsTemplatesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    // Ann is also the user signed in to the app, so everything read through the container is seen
    // as Ann.
    testing::TestUser ann, bob;
    // One client per identity, so the server judges each request by who sent it; the last one has
    // no signed-in user.
    std::unique_ptr<backend::BackendClient> annClient, bobClient, anonClient;
    std::unique_ptr<testing::AppContainer> container;

    // Binds id to $1 and reads the first column of the first row as a number. It serves for select
    // count(*) and equally for counter columns such as likes_count. Text that is not an integer
    // reads as 0.
    int count(const QString& sql, const QString& id)
    {
        return harness->sql(sql, {id}).text(0, 0).toInt();
    }
    // Removes the templates of both users, which lets the template tests rely on exact page sizes
    // and on first() being the row they created.
    void dropTemplates() { harness->sql(QStringLiteral("delete from public.automation_templates")); }
    void addPublicTemplates(int n, const QString& prefix, const testing::TestUser& owner)
    {
        testing::addPublicTemplates(*harness, n, prefix, owner);
    }

private slots:
    // The order matters: users must exist before their clients sign in, and the app must be
    // connected before Ann signs in to it. The container comes last, so its providers are first
    // read with a user present.
    void initTestCase()
    {
        harness = std::make_unique<testing::BackendHarness>();
        ann = harness->createUser(QStringLiteral("ann@example.com"), password);
        bob = harness->createUser(QStringLiteral("bob@example.com"), password);
        annClient = harness->signedInClient(ann, password);
        bobClient = harness->signedInClient(bob, password);
        anonClient = harness->anonClient();
        // On failure QVERIFY returns from this function at once, so the sign-in below is not tried
        // without a connection, and Qt Test then skips the test slots.
        QVERIFY(testing::connectApp(*harness));
        testing::signInApp(ann);
        container = std::make_unique<testing::AppContainer>();
    }

    void cleanupTestCase()
    {
        // The container goes first, while the connection its notifiers work with is still there.
        // This also runs after a failed initTestCase, where resetting an empty pointer does
        // nothing.
        container.reset();
        testing::disconnectApp();
    }

    void scriptAccessRules_data()
    {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("shareLevel");
        QTest::addColumn<bool>("viewCode");
        QTest::addColumn<bool>("addToScenario");
        // The owner keeps full access although the script is private and view only; both settings
        // restrict other users.
        QTest::newRow("owner, private") << "owner" << false << "view_only" << true << true;
        // View only hides the code but still lets others place the script in a scenario, so the
        // two answers differ in this row.
        QTest::newRow("other, public view only") << "other" << true << "view_only" << false << true;
        QTest::newRow("other, public fork") << "other" << true << "fork_edit" << true << true;
        // A generous share level does not open a private script: isPublic has to be true before
        // shareLevel counts for others.
        QTest::newRow("other, private") << "other" << false << "fork_edit" << false << false;
        // Without a signed-in user even a public script with the widest share level is closed.
        QTest::newRow("nobody, public") << "" << true << "fork_edit" << false << false;
    }
    void scriptAccessRules()
    {
        QFETCH(QString, viewer);
        QFETCH(bool, isPublic);
        QFETCH(QString, shareLevel);
        QFETCH(bool, viewCode);
        QFETCH(bool, addToScenario);
        CustomScriptModel script;
        script.userId = QStringLiteral("owner");
        script.isPublic = isPublic;
        script.shareLevel = shareLevel;
        // An empty viewer in the table means nobody is signed in and becomes nullopt; "owner" and
        // "other" are passed on as user ids.
        const std::optional<QString> u = viewer.isEmpty() ? std::nullopt : std::optional(viewer);
        QCOMPARE(script.canViewCode(u), viewCode);
        QCOMPARE(script.canAddToScenario(u), addToScenario);
    }

    // A row without the optional keys reads with its defaults; a missing
    // required key fails.
    void scriptRowDefaults()
    {
        // The two timestamps differ in form, milliseconds with a +09:00 offset against whole
        // seconds in UTC, so one row takes both forms through fromJson.
        const QJsonObject row{{"id", "s1"}, {"user_id", "u"}, {"name", "n"},
                              {"created_at", "2026-01-01T10:00:00.000+09:00"},
                              {"updated_at", "2026-01-01T10:00:00Z"}};
        const CustomScriptModel s = CustomScriptModel::fromJson(row);
        QCOMPARE(s.isPublic, false);
        // The open default is harmless to a private script, since isPublic defaults to false.
        // Template nodes differ: without a share level they read as "private", as templateDocument
        // checks.
        QCOMPARE(s.shareLevel, QStringLiteral("fork_edit"));
        QCOMPARE(s.likesCount, 0);
        QCOMPARE(s.usageCount, 0);
        QVERIFY(s.customScriptCells.isEmpty());
        // Only the name is taken out of a row that has just been read successfully, so the
        // exception can come from nothing else.
        QJsonObject missing = row;
        missing.remove("name");
        QVERIFY_THROWS_EXCEPTION(Error, CustomScriptModel::fromJson(missing));
    }

    // Saving, listing, updating and deleting, with the other user refused
    // through the repository and straight through the REST API alike.
    void scriptsOwnedAndShared()
    {
        CustomScriptRepository annScripts(*annClient);
        CustomScriptRepository bobScripts(*bobClient);
        // Holds only while Ann has no scripts and Bob has no public ones. The slots before this
        // one work on models alone and save nothing.
        QVERIFY(await(annScripts.getAllAccessibleScripts(ann.id)).isEmpty());

        const CustomScriptModel mine = await(annScripts.saveCustomScript(
            ann.id, "mine", std::nullopt, false, "fork_edit", {"print(1)", "x = 2", "print(x)"}));
        // A script with a description and no cells is valid and must come back with an empty list,
        // not fail.
        const CustomScriptModel empty =
            await(annScripts.saveCustomScript(ann.id, "empty", QStringLiteral("# notes"), true, "view_only", {}));
        QVERIFY(empty.customScriptCells.isEmpty());
        await(bobScripts.saveCustomScript(bob.id, "bob public", std::nullopt, true, "fork_edit", {"print('b')"}));
        // Must stay out of Ann's list below, while Bob's public script appears in it.
        await(bobScripts.saveCustomScript(bob.id, "bob private", std::nullopt, false, "fork_edit", {"secret"}));

        const QList<CustomScriptModel> listed = await(annScripts.getAllAccessibleScripts(ann.id));
        QStringList names;
        for (const auto& s : listed)
            names.append(s.name);
        // The order is part of the check, because the lines below pick "empty" and "mine" by their
        // index.
        QCOMPARE(names, (QStringList{"bob public", "empty", "mine"}));
        const CustomScriptModel& read = listed[2];
        QCOMPARE(read.customScriptCells.size(), 3);
        // The cells were saved as a plain list; their place in it becomes cellOrder 0, 1 and 2,
        // and reading returns them in that order.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(read.customScriptCells[i].cellOrder, i);
        QCOMPARE(read.customScriptCells[2].codeContent, QStringLiteral("print(x)"));
        QCOMPARE(listed[1].description, std::optional<QString>(QStringLiteral("# notes")));

        // An empty cell list replaces the old cells instead of leaving them alone: the three rows
        // of "mine" must be gone from the table too. The script also becomes public here, so Bob
        // is refused below over a script that is shared, not over a hidden one.
        const CustomScriptModel updated =
            await(annScripts.updateCustomScript(mine.id, ann.id, "renamed", std::nullopt, true, "view_only", {}));
        QCOMPARE(updated.name, QStringLiteral("renamed"));
        QVERIFY(updated.customScriptCells.isEmpty());
        QCOMPARE(count("select count(*) from public.custom_script_cells where script_id = $1::uuid", mine.id), 0);

        // The other user: refused with the message, nothing written.
        QCOMPARE(failureOf(bobScripts.updateCustomScript(mine.id, bob.id, "taken", std::nullopt, true, "fork_edit", {"x"})),
                 QStringLiteral("Exception: Failed to update custom script: Exception: You can only update your own scripts"));
        // The same call with Ann's id as the argument. It is still sent by Bob's client, so naming
        // the owner does not help.
        QCOMPARE(failureOf(bobScripts.updateCustomScript(mine.id, ann.id, "taken", std::nullopt, true, "fork_edit", {"x"})),
                 QStringLiteral("Exception: Failed to update custom script: Exception: You can only update your own scripts"));
        QCOMPARE(failureOf(bobScripts.deleteCustomScript(mine.id, bob.id)),
                 QStringLiteral("Exception: Failed to delete custom script: Exception: You can only delete your own scripts"));
        // Straight through REST a refused write raises no error; it just matches no row.
        // select("id") asks for the changed rows back, so an empty array means nothing was
        // written.
        const QJsonArray patched = await(bobClient->from("custom_scripts")
                                             .update({{"name", "raw"}})
                                             .eq("id", mine.id)
                                             .select("id")
                                             .execute());
        QVERIFY(patched.isEmpty());
        const QJsonArray removed = await(bobClient->from("custom_scripts").remove().eq("id", mine.id).select("id").execute());
        QVERIFY(removed.isEmpty());
        // Read through the harness and not through Bob's client. The old name shows that none of
        // the five attempts above changed or removed the row.
        QCOMPARE(harness->sql("select name from public.custom_scripts where id = $1::uuid", {mine.id}).text(0, 0),
                 QStringLiteral("renamed"));

        QVERIFY(await(annScripts.deleteCustomScript(empty.id, ann.id)));
        // Ann saw three scripts before; without "empty" her own "renamed" and Bob's public one
        // remain.
        QCOMPARE(await(annScripts.getAllAccessibleScripts(ann.id)).size(), 2);
    }

    // Likes toggle, show in the listing, and a like sent twice at once counts once.
    void scriptLikesAndUsage()
    {
        CustomScriptRepository annScripts(*annClient);
        CustomScriptRepository bobScripts(*bobClient);
        const CustomScriptModel s =
            await(bobScripts.saveCustomScript(bob.id, "liked", std::nullopt, true, "fork_edit", {"print(1)"}));
        // Both requests are started before either is awaited, so they overlap. Each must report
        // the script as liked: the second may not act as an unlike.
        auto first = annScripts.toggleScriptLike(s.id, ann.id);
        auto second = annScripts.toggleScriptLike(s.id, ann.id);
        QVERIFY(await(std::move(first)));
        QVERIFY(await(std::move(second)));
        QCOMPARE(count("select likes_count from public.custom_scripts where id = $1::uuid", s.id), 1);
        // The owner may like their own script, and the counter adds up over users: one from Ann
        // and one from Bob make 2.
        QVERIFY(await(bobScripts.toggleScriptLike(s.id, bob.id)));
        QCOMPARE(count("select likes_count from public.custom_scripts where id = $1::uuid", s.id), 2);
        // The list also holds scripts from the test before, hence the match by id.
        // isLikedByCurrentUser belongs to the viewer, likesCount to everyone.
        for (const auto& listed : await(annScripts.getAllAccessibleScripts(ann.id))) {
            if (listed.id == s.id) {
                QVERIFY(listed.isLikedByCurrentUser);
                QCOMPARE(listed.likesCount, 2);
            }
        }
        // Sent after the earlier likes have finished, the same call now takes Ann's like away and
        // returns false. Her row must be gone and the counter falls from 2 to 1, with Bob's like
        // untouched.
        QVERIFY(!await(annScripts.toggleScriptLike(s.id, ann.id)));
        QCOMPARE(harness->sql("select count(*) from public.custom_script_likes where script_id = $1::uuid and "
                              "user_id = $2::uuid", {s.id, ann.id}).text(0, 0),
                 QStringLiteral("0"));
        QCOMPARE(count("select likes_count from public.custom_scripts where id = $1::uuid", s.id), 1);

        // Usage counts each call and not each user, so the same user twice gives 2, unlike likes.
        await(annScripts.recordScriptUsage(s.id, ann.id));
        await(annScripts.recordScriptUsage(s.id, ann.id));
        QCOMPARE(count("select usage_count from public.custom_scripts where id = $1::uuid", s.id), 2);
    }

    // The view model reloads after writes and turns failures into its results.
    void scriptViewModel()
    {
        auto& vm = container->notifier(customScriptViewModelProvider);
        // Has to be read before the first await, which runs the event loop and lets the first load
        // go on.
        QVERIFY(container->read(customScriptViewModelProvider).isLoading());
        const std::optional<CustomScriptModel> saved =
            await(vm.saveCustomScript(ann.id, "from view model", std::nullopt, false, "fork_edit", {"print(7)"}));
        QVERIFY(saved);
        // No reload is asked for here. When the save has been awaited, the list must already hold
        // the new script and be done loading.
        const ScriptList state = container->read(customScriptViewModelProvider);
        QVERIFY(state.hasValue() && !state.isLoading());
        QVERIFY(std::any_of(state.value().cbegin(), state.value().cend(),
                            [](const CustomScriptModel& s) { return s.name == "from view model"; }));
        // Any script of Bob's will do, public or private, since Ann may write to neither. It comes
        // from the earlier tests, so this slot needs them to have run.
        const QString bobsId =
            harness->sql("select id from public.custom_scripts where user_id = $1::uuid limit 1", {bob.id}).text(0, 0);
        // The repository throws on such a refusal, but the view model returns an empty result or
        // false. An exception escaping from await would fail the test.
        QVERIFY(!await(vm.updateCustomScript(bobsId, ann.id, "x", std::nullopt, false, "fork_edit", {})));
        QVERIFY(!await(vm.deleteCustomScript(bobsId, ann.id)));
    }

    void nodeOrdering_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("edges"); // "A>B"
        QTest::addColumn<QStringList>("order");
        // D has two predecessors and may run only after both B and C.
        QTest::newRow("diamond") << QStringList{"A", "B", "C", "D"} << QStringList{"A>B", "A>C", "B>D", "C>D"}
                                 << QStringList{"A", "B", "C", "D"};
        // After A, its successors follow the order in which the edges were added, B before C, not
        // their order in the list.
        QTest::newRow("diamond listed backwards") << QStringList{"D", "C", "B", "A"}
                                                  << QStringList{"A>B", "A>C", "B>D", "C>D"}
                                                  << QStringList{"A", "B", "C", "D"};
        // X, A and Y wait for nothing and run in list order. B is freed when A is done but queues
        // behind Y, although it stands first in the list.
        QTest::newRow("freed node joins the back") << QStringList{"B", "X", "A", "Y"} << QStringList{"A>B"}
                                                   << QStringList{"X", "A", "Y", "B"};
        // A and B wait for each other and C waits for B, so none of them is ever free. The result
        // is an empty order, not an error.
        QTest::newRow("cycle and after it left out") << QStringList{"A", "B", "C"} << QStringList{"A>B", "B>A", "B>C"}
                                                     << QStringList{};
        QTest::newRow("empty") << QStringList{} << QStringList{} << QStringList{};
    }
    void nodeOrdering()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, edges);
        QFETCH(QStringList, order);
        // Shares the node pointers with the list, so linking through the map changes the very
        // nodes that are ordered.
        QHash<QString, ScriptNodePtr> byId;
        QList<ScriptNodePtr> nodes;
        for (const QString& id : list) {
            nodes.append(plainNode(id));
            byId.insert(id, nodes.last());
        }
        // "A>B" splits into "A" and "B". Both ids must be in the list column: an unknown one gives
        // a null pointer, which link would dereference.
        for (const QString& edge : edges)
            link(byId.value(edge.section('>', 0, 0)), byId.value(edge.section('>', 1, 1)));
        QCOMPARE(idsOf(ScriptNode::calculateExecutionOrder(nodes)), order);
    }

    // Modes padded and cut, connections kept once, removed nodes tolerated.
    void nodeRecords()
    {
        // Without any modes, each of the two cells gets "inline".
        ScriptNode::Options two;
        two.customScriptCells = {"a", "b"};
        QCOMPARE(ScriptNode("n", "n", two).customScriptExecutionModes, (QStringList{"inline", "inline"}));
        // One mode for three cells: the given one stays with the first cell and the other two are
        // filled with "inline".
        ScriptNode::Options three;
        three.customScriptCells = {"a", "b", "c"};
        three.customScriptExecutionModes = QStringList{"subprocess"};
        QCOMPARE(ScriptNode("n", "n", three).customScriptExecutionModes, (QStringList{"subprocess", "inline", "inline"}));
        // Two modes for one cell: the first is kept and the surplus "subprocess" is dropped, so
        // both lists have the same length.
        ScriptNode::Options one;
        one.customScriptCells = {"a"};
        one.customScriptExecutionModes = QStringList{"inline", "subprocess"};
        QCOMPARE(ScriptNode("n", "n", one).customScriptExecutionModes, QStringList{"inline"});

        const auto a = plainNode("A");
        a->addConnection("B");
        a->addConnection("B");
        a->removeConnection("Z");
        QCOMPARE(a->nextNodes, QStringList{"B"});
        // A predecessor that is gone keeps its node out; a gone successor is ignored.
        const auto b = plainNode("B");
        b->addPreviousConnection("gone");
        const auto c = plainNode("C");
        c->addConnection("gone");
        QCOMPARE(idsOf(ScriptNode::calculateExecutionOrder({b, c})), QStringList{"C"});

        // Rights are tried step by step on one node. Without an owner nobody may edit it, not even
        // when it is public and "fork_edit"; with an owner, that setting lets any signed-in user
        // edit. "view_only" then shuts others out but not the owner.
        ScriptNode owned("n", "n");
        owned.isPublic = true;
        owned.shareLevel = "fork_edit";
        QVERIFY(!owned.canEdit(QStringLiteral("someone")));
        owned.userId = "owner";
        QVERIFY(!owned.canEdit(std::nullopt));
        QVERIFY(owned.canEdit(QStringLiteral("someone")));
        owned.shareLevel = "view_only";
        QVERIFY(!owned.canEdit(QStringLiteral("someone")));
        QVERIFY(owned.canEdit(QStringLiteral("owner")));
    }

    // The template document both ways, and what a hand-written one reads as.
    void templateDocument()
    {
        // This node has nearly every field set and the next one none, so one document shows both
        // the full and the bare form.
        const auto a = plainNode("A");
        a->description = "first";
        a->customScriptCells = {"print(1)"};
        a->customScriptExecutionModes = {"subprocess"};
        a->userId = "u";
        a->isPublic = true;
        a->shareLevel = "fork_edit";
        a->originalScriptId = "s1";
        a->position = QPointF(10.5, 20);
        const auto b = plainNode("B");
        link(a, b);
        const QJsonObject doc = AutomationTemplateModel::fromScriptNodes({a, b}, "T", std::nullopt, "u");
        // Nodes are written in the order given, so index 1 is the bare node.
        const QJsonObject written = doc.value("nodes").toArray().at(1).toObject();
        QCOMPARE(written.value("script_type").toString(), QStringLiteral("inline_script"));
        // Empty lists are left out of the document instead of being written as empty arrays.
        QVERIFY(!written.contains("script_cells") && !written.contains("script_execution_modes"));
        QCOMPARE(written.value("position").toObject().value("x").toDouble(), 0.0);
        QCOMPARE(doc.value("nodes").toArray().at(0).toObject().value("script_type").toString(),
                 QStringLiteral("server_script"));

        AutomationTemplateModel t;
        t.templateData = doc;
        // Only templateData is set on the model, so the nodes are rebuilt from the document alone,
        // links in both directions included.
        const QList<ScriptNodePtr> back = t.toScriptNodes();
        QCOMPARE(idsOf(back), (QStringList{"A", "B"}));
        QCOMPARE(back[0]->description, std::optional<QString>("first"));
        QCOMPARE(back[0]->position, std::optional(QPointF(10.5, 20)));
        QCOMPARE(back[0]->customScriptExecutionModes, QStringList{"subprocess"});
        QCOMPARE(back[0]->originalScriptId, std::optional<QString>("s1"));
        QCOMPARE(back[0]->nextNodes, QStringList{"B"});
        QCOMPARE(back[1]->previousNodes, QStringList{"A"});
        QVERIFY(back[0]->isCustomScript);

        // Duplicate ids, unknown next ids, missing keys, numbers as cells.
        t.templateData = QJsonDocument::fromJson(R"({"nodes": [
            {"id": "X", "name": "first X", "next_nodes": ["Y"]},
            {"id": "Y", "name": "Y", "script_cells": ["a", 5]},
            {"id": "X", "name": "second X", "next_nodes": ["nowhere"], "position": {"x": 3}}
        ]})").object();
        const QList<ScriptNodePtr> odd = t.toScriptNodes();
        // The repeated X makes one node, which keeps the place of its first entry, ahead of Y.
        QCOMPARE(idsOf(odd), (QStringList{"X", "Y"}));
        // For a repeated id the later name wins, while next ids from both entries are joined: "Y"
        // from the first and "nowhere" from the second, kept although no such node exists.
        QCOMPARE(odd[0]->name, QStringLiteral("second X"));
        QCOMPARE(odd[0]->nextNodes, (QStringList{"Y", "nowhere"}));
        // A position with only x gets 0 for y.
        QCOMPARE(odd[0]->position, std::optional(QPointF(3, 0)));
        // The document gives Y no predecessors; this one is worked out from X listing Y among its
        // next nodes.
        QCOMPARE(odd[1]->previousNodes, QStringList{"X"});
        // The number 5 becomes the text "5", so a cell is not lost for having the wrong type.
        QCOMPARE(odd[1]->customScriptCells, (QStringList{"a", "5"}));
        QCOMPARE(odd[1]->customScriptExecutionModes, (QStringList{"inline", "inline"}));
        QCOMPARE(odd[1]->shareLevel, QStringLiteral("private"));
        QVERIFY(!odd[1]->userId);
        // A document without a "nodes" key gives an empty list and no error.
        t.templateData = QJsonObject();
        QVERIFY(t.toScriptNodes().isEmpty());
    }

    // 45 public templates come in pages of 20, 20 and 5; a further page is
    // not asked for. A search's next page continues that search.
    void publicPagingAndSearch()
    {
        dropTemplates();
        addPublicTemplates(45, QStringLiteral("report "), bob);
        auto& notifier = container->notifier(publicTemplatesProvider);
        // With true the notifier starts again from the first row; without it, the next page is
        // added to what is already loaded.
        await(notifier.loadTemplates(true));
        QCOMPARE(container->read(publicTemplatesProvider).templates.size(), 20);
        QVERIFY(container->read(publicTemplatesProvider).hasMore);
        // The offset counts the rows loaded so far and is where the next page begins: 20 here, 45
        // at the end.
        QCOMPARE(notifier.offset(), 20);
        await(notifier.loadTemplates());
        QCOMPARE(container->read(publicTemplatesProvider).templates.size(), 40);
        await(notifier.loadTemplates());
        // The third page brings 5 rows instead of 20, and that ends the paging: hasMore turns
        // false.
        TemplateListState state = container->read(publicTemplatesProvider);
        QCOMPARE(state.templates.size(), 45);
        QVERIFY(!state.hasMore);
        QCOMPARE(notifier.offset(), 45);
        // With hasMore false the call leaves everything as it is, so the offset stays at 45.
        await(notifier.loadTemplates());
        QCOMPARE(notifier.offset(), 45);

        addPublicTemplates(25, QStringLiteral("Weekly 100% "), ann);
        // The search ignores case: "weekly 100%" finds the names starting with "Weekly 100% ".
        // Starting over also replaces the 45 rows loaded before.
        await(notifier.loadTemplates(true, QStringLiteral("weekly 100%")));
        QCOMPARE(container->read(publicTemplatesProvider).templates.size(), 20);
        // No search text is passed, yet the notifier goes on with the last one: 20 and 5 make 25.
        // Had it been dropped, "report" rows would turn up and fail the name check.
        await(notifier.loadTemplates());
        state = container->read(publicTemplatesProvider);
        QCOMPARE(state.templates.size(), 25);
        QVERIFY(!state.hasMore);
        for (const auto& t : state.templates)
            QVERIFY(t.name.startsWith(QStringLiteral("Weekly 100% ")));
        // The underscore must match only itself. As an SQL wildcard for one character, "1_0" would
        // match the "100" in all 25 weekly names.
        QCOMPARE(await(AutomationTemplateRepo(*annClient).getPublicTemplates(0, QStringLiteral("1_0"))).size(), 0);
    }

    // Likes through the list notifier, counted once under concurrency, never
    // below 0; usage counted on load; other users' templates refused.
    void templateLikesLoadsAndRights()
    {
        dropTemplates();
        AutomationTemplateRepo annRepo(*annClient);
        AutomationTemplateRepo bobRepo(*bobClient);
        auto nodeA = plainNode("A");
        nodeA->customScriptCells = {"print(1)"};
        // The only public template in the table, which is why first() finds it in the list further
        // down.
        const AutomationTemplateModel shared = await(bobRepo.createTemplate(
            AutomationTemplateBuilder::createFromScriptNodes(bob.id, std::nullopt, true, "shared", {nodeA}, "view_only")));
        // Private, so Ann must not see it at all, even though its share level is "fork_edit".
        const AutomationTemplateModel hidden = await(bobRepo.createTemplate(
            AutomationTemplateBuilder::createFromScriptNodes(bob.id, std::nullopt, false, "hidden", {}, "fork_edit")));
        QCOMPARE(shared.createdBy, bob.id);
        QCOMPARE(shared.shareLevel, QStringLiteral("view_only"));

        // As with scripts, both likes are under way before either is awaited; both must return
        // true and the counter must end at 1.
        auto first = annRepo.toggleTemplateLike(shared.id);
        auto second = annRepo.toggleTemplateLike(shared.id);
        QVERIFY(await(std::move(first)));
        QVERIFY(await(std::move(second)));
        QCOMPARE(count("select likes_count from public.automation_templates where id = $1::uuid", shared.id), 1);
        QVERIFY(!await(annRepo.toggleTemplateLike(shared.id)));
        harness->sql("update public.automation_templates set likes_count = 0 where id = $1::uuid", {shared.id});
        QVERIFY(await(bobRepo.toggleTemplateLike(shared.id)));
        QVERIFY(!await(bobRepo.toggleTemplateLike(shared.id)));
        QCOMPARE(count("select likes_count from public.automation_templates where id = $1::uuid", shared.id), 0);

        // Sets the counter without adding any likes, so the counter and the viewer's own like can
        // be told apart: 3 likes, none of them Ann's.
        harness->sql("update public.automation_templates set likes_count = 3 where id = $1::uuid", {shared.id});
        auto& pub = container->notifier(publicTemplatesProvider);
        await(pub.loadTemplates(true));
        QVERIFY(!container->read(publicTemplatesProvider).templates.first().isLikedByCurrentUser);
        // The loaded list must show the change with no reload, going from 3 to 4. The reload after
        // it shows that the like was also stored.
        await(pub.toggleLike(shared.id));
        QCOMPARE(container->read(publicTemplatesProvider).templates.first().likesCount, 4);
        QVERIFY(container->read(publicTemplatesProvider).templates.first().isLikedByCurrentUser);
        await(pub.loadTemplates(true));
        QVERIFY(container->read(publicTemplatesProvider).templates.first().isLikedByCurrentUser);
        await(pub.toggleLike(shared.id));
        QCOMPARE(container->read(publicTemplatesProvider).templates.first().likesCount, 3);

        auto& ops = container->notifier(templateOperationsProvider);
        // Loading a template for use returns its nodes and raises usage_count by one. "view_only"
        // does not stop Ann from loading it.
        const auto nodes = await(ops.loadTemplate(shared.id));
        QVERIFY(nodes && nodes->size() == 1);
        QCOMPARE(nodes->first()->customScriptCells, QStringList{"print(1)"});
        QCOMPARE(count("select usage_count from public.automation_templates where id = $1::uuid", shared.id), 1);
        // A private template of another user is reported as not found. The call returns nothing,
        // the error is kept in the provider's state, and a failed load must not count as usage.
        QVERIFY(!await(ops.loadTemplate(hidden.id)));
        QCOMPARE(container->read(templateOperationsProvider).error()->message(), QStringLiteral("Template not found"));
        QCOMPARE(count("select usage_count from public.automation_templates where id = $1::uuid", hidden.id), 0);

        // Ann can see this template, so the refusal speaks of permission. For the hidden one
        // below, the message is the same as for a template that does not exist.
        QCOMPARE(failureOf(annRepo.deleteTemplate(shared.id)),
                 QStringLiteral("Exception: Failed to delete template: Exception: Permission denied to delete this template"));
        QCOMPARE(failureOf(annRepo.deleteTemplate(hidden.id)),
                 QStringLiteral("Exception: Failed to delete template: Exception: Template not found"));
        const QJsonArray raw =
            await(annClient->from("automation_templates").remove().eq("id", shared.id).select("id").execute());
        QVERIFY(raw.isEmpty());
        auto& mine = container->notifier(myTemplatesProvider);
        // The notifier returns false and puts the failure in its state, where the repository
        // throws.
        QVERIFY(!await(mine.deleteTemplate(shared.id)));
        QVERIFY(container->read(myTemplatesProvider).error);

        AutomationTemplateRepo nobody(*anonClient);
        QCOMPARE(failureOf(nobody.createTemplate(shared)),
                 QStringLiteral("Exception: Failed to create template: Exception: User not authenticated"));
        // A public template still needs a signed-in viewer.
        QVERIFY(!shared.canView(std::nullopt));
        QVERIFY(hidden.canView(bob.id));
        QVERIFY(!hidden.canView(ann.id));

        // Bob may delete his own template. The harness query confirms that the row is gone, which
        // a refused read could not show.
        await(bobRepo.deleteTemplate(hidden.id));
        QCOMPARE(count("select count(*) from public.automation_templates where id = $1::uuid", hidden.id), 0);
    }
};

QTEST_MAIN(ScriptsTemplatesTest)
#include "scripts_templates_test.moc"
