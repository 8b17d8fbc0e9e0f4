// The template dialogs over the devserver with two users: saving a scenario
// as a template from the scenario screen, finding and loading it as the other
// user (nodes, positions, arrows, use count, the view-only rule), likes on
// the popular tab, paging, the grid's columns, deletes and their rights, and
// the preview's texts and donation area.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/donation_dialog.h"
#include "core/error_text.h"
#include "core/state/provider_container.h"
#include "features/automation/repositories/automation_template_repo.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/canvas/scenario_canvas.h"
#include "features/automation/views/cell_editor/markdown_description_editor.h"
#include "features/automation/views/new_scenario_screen.h"
#include "features/automation/views/templates/template_browser_dialog.h"
#include "features/automation/views/templates/template_card.h"
#include "features/automation/views/templates/template_preview_dialog.h"
#include "features/automation/views/templates/template_save_dialog.h"
#include "scenario_fixture.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vantorel;
using namespace automation;
using testing::await;
using testing::waitFor;

namespace {
const QString& password = testing::userPassword;

// The scenario screen with its app bar's buttons at hand.
struct ScreenWindow : testing::ScenarioWindow {
    using ScenarioWindow::ScenarioWindow;
    // findChild() searches the whole tree below the screen and gives null for an unknown name.
    // Callers use the result directly, so the names they pass must match the object names of the
    // app bar's buttons.
    QPushButton* bar(const QString& name) const { return screen->findChild<QPushButton*>(name); }
};

// The id serves as both leading constructor arguments and is also written into the single script
// cell, so node "B" carries print('B'). The test that loads the template as the other user
// compares that text to see that the right cells came back with the right node.
ScriptNodePtr node(const QString& id, QPointF position)
{
    ScriptNode::Options options;
    options.isCustomScript = true;
    options.customScriptCells = {QStringLiteral("print('%1')").arg(id)};
    auto made = std::make_shared<ScriptNode>(id, id, options);
    made->position = position;
    return made;
}

// An arrow is kept on both of its ends: the source lists the target's id, and the target lists the
// source's id as a previous node. Both calls are needed for the two lists to agree.
void link(const ScriptNodePtr& from, const ScriptNodePtr& to)
{
    from->addConnection(to->id);
    to->addPreviousConnection(from->id);
}

// A null grid gives an empty list, so a wait may poll this before the grid is there. The cast is
// unchecked and relies on the grid holding nothing but TemplateCard widgets. The pointers belong
// to the grid's present contents, so fetch them again after a reload.
QList<TemplateCard*> cardsOf(TemplateGrid* grid)
{
    QList<TemplateCard*> cards;
    if (grid)
        for (QWidget* w : grid->cards())
            cards.append(static_cast<TemplateCard*>(w));
    return cards;
}

// Names come in the order the grid holds its cards, so comparing the result with a QStringList
// checks the order as well as the set.
QStringList namesOf(TemplateGrid* grid)
{
    QStringList names;
    for (TemplateCard* card : cardsOf(grid))
        names.append(card->templateModel().name);
    return names;
}

// Builds a template in memory for the preview tests, with a fixed id and no row behind it. The
// description is optional so that a template without one and a template with an empty one can both
// be made.
AutomationTemplateModel model(const QString& creator, bool isPublic, std::optional<QString> description = {})
{
    AutomationTemplateModel t;
    t.id = QStringLiteral("t1");
    t.name = QStringLiteral("Nightly Report");
    t.createdBy = creator;
    t.isPublic = isPublic;
    t.description = std::move(description);
    return t;
}

} // namespace

// The slots share one devserver and one app, started in initTestCase(). Stored rows and the app's
// sign-in would therefore carry over from slot to slot: init() removes the template rows, and a
// slot that depends on a certain user signs that user in first.
class TemplateDialogsTest : public testing::TwoUserTest {
    Q_OBJECT

    int number(const QString& sql, const QVariantList& params = {})
    {
        // Parameters travel as text, which is why the queries that compare ids cast them with
        // $1::uuid.
        devserver::PgParams values;
        for (const QVariant& p : params)
            values.append(p.toString());
        // toInt() gives 0 for text that is not a number. The checks that expect 0 therefore ask
        // for count(*), which returns a real number even when no row matches.
        return harness->sql(sql, values).text(0, 0).toInt();
    }
    void addPublicTemplates(int n, const QString& prefix, const testing::TestUser& owner)
    {
        testing::addPublicTemplates(*harness, n, prefix, owner);
    }
    // Stores a template through a client of its own, signed in as the given user, so the app's
    // session stays as it is. That lets a slot running as Ann put one of Bob's templates in place.
    // Without nodes the template is stored empty.
    AutomationTemplateModel storeAs(const testing::TestUser& user, const QString& name, bool isPublic,
                                    const QString& shareLevel, const QList<ScriptNodePtr>& nodes = {})
    {
        // The client is held in a local variable because the repository only refers to it and the
        // request runs until await() returns. The temporary repository lives just as long, to the
        // end of the whole return expression.
        auto client = harness->signedInClient(user, password);
        return await(AutomationTemplateRepo(*client).createTemplate(
            AutomationTemplateBuilder::createFromScriptNodes(user.id, std::nullopt, isPublic, name, nodes, shareLevel)));
    }
    // Clicks the app bar's load button and waits for the browser to appear. QVERIFY cannot stand
    // here, since on failure it returns without a value, so a browser that never appeared comes
    // back as null and the caller has to check it.
    TemplateBrowserDialog* openBrowser(ScreenWindow& s)
    {
        s.bar(QStringLiteral("loadTemplate"))->click();
        TemplateBrowserDialog* browser = nullptr;
        waitFor([&] { return (browser = s.screen->findChild<TemplateBrowserDialog*>()) && browser->isVisible(); });
        return browser;
    }

private slots:
    // When a check fails in initTestCase(), Qt Test runs none of the test slots, so they may take
    // the harness and both users as given.
    void initTestCase() { QVERIFY(startWithTwoUsers()); }
    void cleanupTestCase() { stopApp(); }

    // Qt Test calls this before each slot and also before each data row. Exact counts, such as 25
    // public templates or 0 stored rows, hold only because the table starts out empty.
    void init() { harness->sql(QStringLiteral("delete from public.automation_templates")); }

    // A saves A→B, A→C, B→C as public "T" from the screen; B finds it by "t"
    // on Enter and loads it: the same nodes, positions and arrows, the use
    // counted, and a view-only template that cannot be saved again.
    void saveAndLoadAcrossUsers()
    {
        signInAs(ann);
        // A second public template whose name has no "t" in it. It makes the unsearched list two
        // long, so a search for "t" that leaves only "T" shows that the filter worked, and that it
        // ignores case.
        storeAs(ann, QStringLiteral("zzz"), true, QStringLiteral("fork_edit"));
        ScreenWindow a(*container);
        const ScriptNodePtr na = node(QStringLiteral("A"), {1500, 1000});
        const ScriptNodePtr nb = node(QStringLiteral("B"), {1800, 900});
        const ScriptNodePtr nc = node(QStringLiteral("C"), {1800, 1200});
        // The nodes go onto the screen first and are joined there by createConnection(), so the
        // arrows that get saved are those made through the screen and not ones prepared with
        // link().
        a.screen->loadTemplateNodes({na, nb, nc});
        a.screen->createConnection(na, nb);
        a.screen->createConnection(na, nc);
        a.screen->createConnection(nb, nc);
        // Only the screen's position map changes here, while B was built at (1800, 900). Finding
        // (1850, 950) after the load shows that saving takes the positions from the canvas.
        a.screen->nodePositions()[QStringLiteral("B")] = QPointF(1850, 950); // moved on the canvas

        a.bar(QStringLiteral("saveTemplate"))->click();
        TemplateSaveDialog* save = nullptr;
        QVERIFY(waitFor([&] { return (save = a.screen->findChild<TemplateSaveDialog*>()) && save->isVisible(); }));
        QCOMPARE(testing::findChild<QLabel>(save, QStringLiteral("templateNodeCount"))->text(), QStringLiteral("• 3 nodes"));
        QCOMPARE(testing::findChild<QLabel>(save, QStringLiteral("templateConnectionCount"))->text(),
                 QStringLiteral("• 3 connections"));
        // The blanks around the title are there to be trimmed: "  T " must be reported and stored
        // as "T", as the message and the query by name below expect.
        testing::findChild<QLineEdit>(save, QStringLiteral("templateTitle"))->setText(QStringLiteral("  T "));
        // No sharing level is picked after this, so the "view_only" read back from the row is the
        // dialog's default choice.
        testing::findChild<QCheckBox>(save, QStringLiteral("templatePublic"))->setChecked(true);
        auto* confirm = testing::findChild<QPushButton>(save, QStringLiteral("templateSaveConfirm"));
        auto* cancel = testing::findChild<QPushButton>(save, QStringLiteral("templateSaveCancel"));
        // click() runs its handlers before it returns, and no events are processed ahead of the
        // next two checks. The dialog has to change its text and buttons inside the click, before
        // any reply from the server can arrive.
        confirm->click();
        // Inactive while it saves.
        QCOMPARE(confirm->text(), QStringLiteral("Saving..."));
        QVERIFY(!confirm->isEnabled() && !cancel->isEnabled());
        QVERIFY(waitFor([&] { return a.said(QStringLiteral("Template \"T\" saved successfully!")); }));
        // The dialog is deleted once it has closed, not just hidden, so save, confirm and cancel
        // must not be used beyond this point.
        QVERIFY(waitFor([&] { return !a.screen->findChild<TemplateSaveDialog*>(); }));
        // The boolean is cast to text to be compared as "true". coalesce turns a null description
        // into "-", which tells an absent description from an empty one that was stored.
        const auto row = harness->sql(QStringLiteral("select is_public::text, share_level, coalesce(description, '-') "
                                                     "from public.automation_templates where name = 'T'"));
        QCOMPARE(row.text(0, 0), QStringLiteral("true"));
        QCOMPARE(row.text(0, 1), QStringLiteral("view_only"));
        QCOMPARE(row.text(0, 2), QStringLiteral("-"));

        signInAs(bob);
        ScreenWindow b(*container);
        TemplateBrowserDialog* browser = openBrowser(b);
        QVERIFY(browser);
        QVERIFY(waitFor([&] { return namesOf(browser->grid(TemplateBrowserDialog::PublicTab)).size() == 2; }));
        QLineEdit* search = browser->searchField();
        QTest::keyClicks(search, QStringLiteral("t"));
        // Gives a search started by typing the time to show its result. Checked at once, the count
        // would still be 2 even if the keys had set off a request, because its reply could not be
        // in yet.
        QTest::qWait(50);
        QCOMPARE(namesOf(browser->grid(TemplateBrowserDialog::PublicTab)).size(), 2); // typing alone searches nothing
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(waitFor([&] { return namesOf(browser->grid(TemplateBrowserDialog::PublicTab)) == QStringList{"T"}; }));
        TemplateCard* card = cardsOf(browser->grid(TemplateBrowserDialog::PublicTab)).first();
        QVERIFY(!card->findChild<QToolButton*>(QStringLiteral("deleteTemplateButton")));
        // The owner's address is not part of the card from the start but turns up later, so it
        // needs a wait of its own.
        QVERIFY(waitFor([&] { return card->findChild<QLabel*>(QStringLiteral("ownerEmail")); }));
        QCOMPARE(card->findChild<QLabel*>(QStringLiteral("ownerEmail"))->text(), ann.email);
        QCOMPARE(testing::findChild<QLabel>(card, QStringLiteral("nodeCountChip"))->text(), QStringLiteral("3 nodes"));
        QCOMPARE(testing::findChild<QLabel>(card, QStringLiteral("visibilityChip"))->text(), QStringLiteral("Public"));
        const QString id = card->templateModel().id;
        // The card offers Bob no delete button, so the repository is called directly to see that
        // the right is also refused below the dialogs. The row survives this and is loaded next.
        QCOMPARE(testing::errorOf(AutomationTemplateRepo(testing::appClient()).deleteTemplate(id)),
                 QStringLiteral("Failed to delete template: Exception: Permission denied to delete this template"));
        testing::saveScreenshot(&b.window, QStringLiteral("template_browser"));

        testing::findChild<QToolButton>(card, QStringLiteral("loadTemplateButton"))->click();
        QVERIFY(waitFor([&] { return b.said(QStringLiteral("템플릿이 로드되었습니다. 3개 노드")); }));
        QVERIFY(b.said(QStringLiteral("Template \"T\" loaded successfully")));
        QVERIFY(waitFor([&] { return !b.screen->findChild<TemplateBrowserDialog*>(); }));
        // Loaded nodes become children of the root in the order they were saved: A, B, C. The
        // arrows are checked from both ends: A leads to B and C, B leads to C, and C names A and B
        // as previous nodes.
        const QList<ScriptNodePtr>& loaded = b.screen->rootNode()->children;
        QCOMPARE(loaded.size(), 3);
        QCOMPARE(loaded[0]->id, QStringLiteral("A"));
        QCOMPARE(loaded[0]->nextNodes, (QStringList{"B", "C"}));
        QCOMPARE(loaded[1]->nextNodes, QStringList{"C"});
        QCOMPARE(loaded[2]->previousNodes, (QStringList{"A", "B"}));
        QCOMPARE(loaded[1]->customScriptCells, QStringList{"print('B')"});
        QCOMPARE(b.screen->nodePositions().value(QStringLiteral("A")), QPointF(1500, 1000));
        QCOMPARE(b.screen->nodePositions().value(QStringLiteral("B")), QPointF(1850, 950));
        QCOMPARE(b.screen->nodePositions().value(QStringLiteral("C")), QPointF(1800, 1200));
        b.screen->toggleConnectionMode(); // each arrow drawn gets its delete button
        // One button for each of A→B, A→C and B→C. This shows that the arrows were drawn on the
        // canvas and are not only listed in the nodes.
        QVERIFY(waitFor([&] { return b.screen->canvas()->deleteButtons().size() == 3; }));
        b.screen->toggleConnectionMode();
        QCOMPARE(number(QStringLiteral("select usage_count from public.automation_templates where id = $1::uuid"), {id}), 1);
        // A view-only template: no saving it again, but clearing.
        QVERIFY(!b.bar(QStringLiteral("saveTemplate"))->isEnabled());
        QVERIFY(b.bar(QStringLiteral("clearScenario"))->isVisible());
    }

    // The save dialog's own checks: the contents lines, a blank title, the
    // sharing choice kept when the box is unticked again, a blank
    // description stored as absent, and a failed save that keeps the dialog.
    void saveDialogChecks()
    {
        signInAs(ann);
        testing::SnackBarRecorder window;
        window.resize(1280, 800);
        window.show();
        const ScriptNodePtr x = node(QStringLiteral("X"), {0, 0});
        const ScriptNodePtr y = node(QStringLiteral("Y"), {0, 0});
        link(x, y);
        y->addConnection(QStringLiteral("gone")); // a node no longer in the list
        // Counts outgoing ids only, whether or not the target is in the list: X→Y and Y→gone make
        // 2. Counting Y's previous entry for X as well would make 3.
        QCOMPARE(TemplateSaveDialog::connectionCount({x, y}), 2);

        TemplateSaveDialog dialog(*container, &window, {x, y});
        // The dialog lives on the stack, so closing it must not delete it. It is also read after
        // it has closed, for its result.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.show();
        auto* title = testing::findChild<QLineEdit>(&dialog, QStringLiteral("templateTitle"));
        auto* titleError = testing::findChild<QLabel>(&dialog, QStringLiteral("templateTitleError"));
        QVERIFY(!titleError->isVisible());
        title->setText(QStringLiteral("   "));
        // Calling saveTemplate() directly gives the test something to await. When it returns, the
        // attempt is over, and the error label and the row count can be checked without polling.
        await(dialog.saveTemplate());
        QVERIFY(titleError->isVisible());
        QCOMPARE(titleError->text(), QStringLiteral("템플릿 이름을 입력해주세요"));
        QCOMPARE(number(QStringLiteral("select count(*) from public.automation_templates")), 0);

        auto* makePublic = testing::findChild<QCheckBox>(&dialog, QStringLiteral("templatePublic"));
        makePublic->setChecked(true);
        testing::findChild<QRadioButton>(&dialog, QStringLiteral("shareForkEdit"))->setChecked(true);
        // Unticking hides the sharing buttons but does not reset them. The row saved further down
        // is private and still says "fork_edit".
        makePublic->setChecked(false);
        QVERIFY(!testing::findChild<QRadioButton>(&dialog, QStringLiteral("shareForkEdit"))->isVisible());
        testing::findChild<MarkdownDescriptionEditor>(&dialog, {})->field()->setPlainText(QStringLiteral("  \n "));

        // A refused insert: the failure's text, the dialog open with its inputs, the buttons back.
        harness->sql(QStringLiteral("alter table public.automation_templates add constraint no_boom check (name <> 'boom')"));
        title->setText(QStringLiteral("boom"));
        await(dialog.saveTemplate());
        QVERIFY(window.shown.last().message.startsWith(QStringLiteral("Exception: Failed to create template: ")));
        QCOMPARE(window.shown.last().color, common::SnackBarColor::red);
        QVERIFY(dialog.isVisible());
        QCOMPARE(title->text(), QStringLiteral("boom"));
        QVERIFY(testing::findChild<QPushButton>(&dialog, QStringLiteral("templateSaveConfirm"))->isEnabled());
        // init() deletes rows and not constraints, so the rule has to be taken off here or it
        // would stay on the table for the slots that follow.
        harness->sql(QStringLiteral("alter table public.automation_templates drop constraint no_boom"));

        title->setText(QStringLiteral("Kept level"));
        await(dialog.saveTemplate());
        // The same dialog that refused a blank title and then survived a failed insert now saves,
        // so neither failure may leave it stuck in its saving state.
        QVERIFY(dialog.result());
        const auto row = harness->sql(QStringLiteral("select is_public::text, share_level, coalesce(description, '-') "
                                                     "from public.automation_templates where name = 'Kept level'"));
        QCOMPARE(row.text(0, 0), QStringLiteral("false"));
        QCOMPARE(row.text(0, 1), QStringLiteral("fork_edit"));
        QCOMPARE(row.text(0, 2), QStringLiteral("-"));

        // Nobody signed in: refused before anything is stored.
        await(testing::appClient().auth().signOut());
        TemplateSaveDialog signedOut(*container, &window, {x});
        signedOut.setAttribute(Qt::WA_DeleteOnClose, false);
        signedOut.show();
        testing::findChild<QLineEdit>(&signedOut, QStringLiteral("templateTitle"))->setText(QStringLiteral("nobody"));
        await(signedOut.saveTemplate());
        QCOMPARE(window.shown.last().message, QStringLiteral("로그인이 필요합니다"));
        // The sign-out would outlast this slot, and the next one signs nobody in, so Ann is put
        // back.
        signInAs(ann);
    }

    // On the dark boxes the tick and the chosen radio button stand out from
    // their unchosen look (they once were white on a white well).
    void chosenStateShowsOnTheDarkBox()
    {
        testing::SnackBarRecorder window;
        TemplateSaveDialog dialog(*container, &window, {});
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        window.show();
        dialog.show();
        auto* makePublic = testing::findChild<QCheckBox>(&dialog, QStringLiteral("templatePublic"));
        auto* forkEdit = testing::findChild<QRadioButton>(&dialog, QStringLiteral("shareForkEdit"));
        // The largest change of lightness the choice makes in the button's picture.
        const auto contrast = [](QAbstractButton* button, auto choose) {
            // Both pictures must start from the unchosen look. Qt does not let setChecked(false)
            // clear the selected button of an exclusive group, so for a radio button this works
            // only if it is not the preselected one. "Fork edit" qualifies, as the default level
            // is view-only.
            button->setChecked(false);
            const QImage before = button->grab().toImage();
            choose();
            const QImage after = button->grab().toImage();
            int most = 0;
            // The pictures could differ in size, and pixel() is valid only inside an image, so
            // only the area common to both is compared. qGray() runs from 0 to 255: a pixel going
            // from 40 to 220 counts as 180, while white on white counts as 0.
            for (int y = 0; y < std::min(before.height(), after.height()); ++y)
                for (int x = 0; x < std::min(before.width(), after.width()); ++x)
                    most = std::max(most, std::abs(qGray(before.pixel(x, y)) - qGray(after.pixel(x, y))));
            return most;
        };
        // The order matters: the sharing buttons are hidden while the box is unticked. This first
        // check leaves it ticked, so the radio button is on show when its own pictures are taken.
        QVERIFY(contrast(makePublic, [&] { makePublic->setChecked(true); }) > 100);
        QVERIFY(contrast(forkEdit, [&] { forkEdit->setChecked(true); }) > 100);
    }

    // A like on "Popular Templates" says so and fetches that list again.
    void likeOnPopularTab()
    {
        signInAs(ann);
        storeAs(bob, QStringLiteral("Liked one"), true, QStringLiteral("fork_edit"));
        testing::AppContainer fresh; // the popular list is fetched once in a window's life
        ScreenWindow s(fresh);
        TemplateBrowserDialog* browser = openBrowser(s);
        QVERIFY(browser);
        browser->selectTab(TemplateBrowserDialog::PopularTab);
        QVERIFY(waitFor([&] { return namesOf(browser->grid(TemplateBrowserDialog::PopularTab)).contains("Liked one"); }));
        // Looks the button up afresh on each call, because a like fetches the list again and a
        // pointer kept from before may belong to a card that is gone. It gives null while the card
        // is missing, which the waits below allow for.
        const auto likeButton = [&] {
            for (TemplateCard* card : cardsOf(browser->grid(TemplateBrowserDialog::PopularTab)))
                if (card->templateModel().name == QStringLiteral("Liked one"))
                    return card->findChild<QToolButton*>(QStringLiteral("likeTemplate"));
            // The cast gives both return statements the same type, which a lambda without a
            // declared return type requires.
            return static_cast<QToolButton*>(nullptr);
        };
        QCOMPARE(likeButton()->text(), QStringLiteral("0"));
        likeButton()->click();
        QVERIFY(waitFor([&] { return s.said(QStringLiteral("Added to favorites")); }));
        QCOMPARE(s.window.shown.last().duration, std::chrono::milliseconds(2000));
        QVERIFY(waitFor([&] { return likeButton() && likeButton()->text() == QStringLiteral("1"); }));
        // The flag comes from the card's own model, so the list fetched again has to carry Ann's
        // like and not just a higher count.
        QVERIFY(cardsOf(browser->grid(TemplateBrowserDialog::PopularTab)).first()->templateModel().isLikedByCurrentUser);
        likeButton()->click();
        QVERIFY(waitFor([&] { return s.said(QStringLiteral("Removed from favorites")); }));
        QVERIFY(waitFor([&] { return likeButton() && likeButton()->text() == QStringLiteral("0"); }));
        browser->reject();
    }

    // 25 public templates: 20 and "Load More", then 25 and no button; the
    // columns follow the dialog's width.
    void pagingAndColumns()
    {
        signInAs(ann);
        addPublicTemplates(25, QStringLiteral("Page "), bob);
        ScreenWindow s(*container);
        TemplateBrowserDialog* browser = openBrowser(s);
        QVERIFY(browser);
        QVERIFY(waitFor([&] { return cardsOf(browser->grid(TemplateBrowserDialog::PublicTab)).size() == 20; }));
        TemplateGrid* grid = browser->grid(TemplateBrowserDialog::PublicTab);
        QVERIFY(grid->loadMoreButton()->isVisible());
        QTest::mouseClick(grid->loadMoreButton(), Qt::LeftButton);
        QVERIFY(waitFor([&] { return cardsOf(browser->grid(TemplateBrowserDialog::PublicTab)).size() == 25; }));
        QVERIFY(!grid->loadMoreButton()->isVisible());

        // The widths are the dialog's. By the steps in columnsForWidth_data(), 800 falls in the
        // range for two columns (616 to 931), while 1000 and 1200 fall in the range for three (932
        // to 1247).
        for (const auto& [width, columns] : {std::pair{800, 2}, std::pair{1000, 3}, std::pair{1200, 3}}) {
            browser->resizeCard(QSize(width, 700));
            QVERIFY(waitFor([&] { return grid->columns() == columns; }));
            const QRect card = grid->cards().first()->geometry();
            QCOMPARE(card.left(), TemplateGrid::margin);
            // Cards keep a 3:2 shape: one 300 wide is 200 high. The difference of 1 allows for
            // rounding to whole pixels.
            QVERIFY(qAbs(card.width() / 1.5 - card.height()) <= 1);
        }
        browser->reject();
    }

    // A document that cannot be turned into nodes: the browser stays open
    // with the failure, and the use still counts.
    void brokenTemplateStaysOpen()
    {
        signInAs(ann);
        // Written in SQL because the node list holds the bare number 7, which no ScriptNode could
        // produce. The row can still be listed as a card, and only turning its document into nodes
        // fails.
        harness->sql(QStringLiteral("insert into public.automation_templates (name, created_by, is_public, template_data, "
                                    "created_at) values ('Broken', $1::uuid, true, '{\"nodes\": [7]}'::jsonb, now())"),
                     {bob.id});
        ScreenWindow s(*container);
        TemplateBrowserDialog* browser = openBrowser(s);
        QVERIFY(browser);
        QVERIFY(waitFor([&] { return cardsOf(browser->grid(TemplateBrowserDialog::PublicTab)).size() == 1; }));
        const AutomationTemplateModel broken = cardsOf(browser->grid(TemplateBrowserDialog::PublicTab)).first()->templateModel();
        await(browser->loadTemplate(broken));
        QVERIFY(s.lastMessage().startsWith(QStringLiteral("Failed to load template: Exception: ")));
        QCOMPARE(s.window.shown.last().color, common::SnackBarColor::red);
        QVERIFY(browser->isVisible());
        // The failed load must leave the scenario as it was, with nothing half loaded.
        QVERIFY(s.screen->rootNode()->children.isEmpty());
        QCOMPARE(number(QStringLiteral("select usage_count from public.automation_templates where id = $1::uuid"), {broken.id}), 1);
        browser->reject();
    }

    void columnsForWidth_data()
    {
        // The rows sit on both sides of the first step and on each later one, 316 apart: 616, 932,
        // 1248. A fifth column would come at 1564, so 3000 shows the limit of four, and 0 shows
        // that there is at least one column even without any width.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("nothing") << 0 << 1;
        QTest::newRow("one") << 615 << 1;
        QTest::newRow("two") << 616 << 2;
        QTest::newRow("three") << 932 << 3;
        QTest::newRow("four") << 1248 << 4;
        QTest::newRow("never five") << 3000 << 4;
    }

    void columnsForWidth()
    {
        // QFETCH finds its column by the variable's name and type, so these must match the
        // addColumn() calls of the _data slot exactly.
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(TemplateGrid::columnsForWidth(width), columns);
    }

    // Own templates: an empty tab says so; a card shows "Created: " and the
    // delete button, which asks first; loading an own "fork_edit" template
    // leaves saving allowed.
    void ownTemplatesAndDelete()
    {
        signInAs(bob);
        ScreenWindow empty(*container);
        TemplateBrowserDialog* browser = openBrowser(empty);
        QVERIFY(browser);
        browser->selectTab(TemplateBrowserDialog::MyTab);
        auto* myTab = testing::findChild<QWidget>(browser, QStringLiteral("myTemplatesTab"));
        // Looked up inside the tab and not in the whole browser, so that a widget of the same name
        // on another tab cannot be picked up instead.
        auto* none = testing::findChild<QWidget>(myTab, QStringLiteral("noTemplates"));
        QVERIFY(waitFor([&] { return none->isVisible(); }));
        QCOMPARE(testing::findChild<QLabel>(none, QStringLiteral("noTemplatesTitle"))->text(), QStringLiteral("No saved templates"));
        browser->reject();

        signInAs(ann);
        storeAs(ann, QStringLiteral("Mine"), false, QStringLiteral("fork_edit"), {node(QStringLiteral("M"), {10, 20})});
        storeAs(ann, QStringLiteral("Doomed"), false, QStringLiteral("fork_edit"));
        ScreenWindow s(*container);
        browser = openBrowser(s);
        QVERIFY(browser);
        browser->selectTab(TemplateBrowserDialog::MyTab);
        QVERIFY(waitFor([&] { return namesOf(browser->grid(TemplateBrowserDialog::MyTab)).size() == 2; }));
        // "Doomed" was stored after "Mine" and yet comes first, so the own list runs from newest
        // to oldest.
        TemplateCard* doomed = cardsOf(browser->grid(TemplateBrowserDialog::MyTab)).first();
        QCOMPARE(doomed->templateModel().name, QStringLiteral("Doomed"));
        QVERIFY(testing::findChild<QLabel>(doomed, QStringLiteral("createdLine"))->text().startsWith(QStringLiteral("Created: ")));
        QCOMPARE(testing::findChild<QLabel>(doomed, QStringLiteral("visibilityChip"))->text(), QStringLiteral("Private"));
        testing::findChild<QToolButton>(doomed, QStringLiteral("deleteTemplateButton"))->click();
        common::AppDialog* ask = nullptr;
        QVERIFY(waitFor([&] { return (ask = browser->findChild<common::AppDialog*>(QStringLiteral("deleteTemplateDialog"))); }));
        QCOMPARE(testing::findChild<QLabel>(ask, QStringLiteral("deleteTemplateDialogText"))->text(),
                 QStringLiteral("Are you sure you want to delete \"Doomed\"?\nThis action cannot be undone."));
        testing::findChild<QPushButton>(ask, QStringLiteral("deleteTemplateConfirm"))->click();
        QVERIFY(waitFor([&] { return s.said(QStringLiteral("Template \"Doomed\" deleted successfully")); }));
        // Compared without a wait: by the time the message is shown, the card must already be gone
        // from the list.
        QCOMPARE(namesOf(browser->grid(TemplateBrowserDialog::MyTab)), QStringList{"Mine"});
        QCOMPARE(number(QStringLiteral("select count(*) from public.automation_templates where name = 'Doomed'")), 0);

        // Deleting on the public tab reloads that list without the search in effect.
        storeAs(ann, QStringLiteral("Shared mine"), true, QStringLiteral("fork_edit"));
        storeAs(bob, QStringLiteral("Other public"), true, QStringLiteral("fork_edit"));
        browser->selectTab(TemplateBrowserDialog::PublicTab);
        browser->searchField()->setText(QStringLiteral("shared"));
        QTest::keyClick(browser->searchField(), Qt::Key_Return);
        QVERIFY(waitFor([&] { return namesOf(browser->grid(TemplateBrowserDialog::PublicTab)) == QStringList{"Shared mine"}; }));
        TemplateCard* shared = cardsOf(browser->grid(TemplateBrowserDialog::PublicTab)).first();
        testing::findChild<QToolButton>(shared, QStringLiteral("deleteTemplateButton"))->click();
        QVERIFY(waitFor([&] { return (ask = browser->findChild<common::AppDialog*>(QStringLiteral("deleteTemplateDialog"))); }));
        testing::findChild<QPushButton>(ask, QStringLiteral("deleteTemplateConfirm"))->click();
        QVERIFY(waitFor([&] { return s.said(QStringLiteral("Template \"Shared mine\" deleted successfully")); }));
        // Bob's template does not match "shared", so it can appear only if the list was fetched
        // again without the search. If the search still applied, the tab would be empty.
        QVERIFY(waitFor([&] { return namesOf(browser->grid(TemplateBrowserDialog::PublicTab)) == QStringList{"Other public"}; }));
        browser->selectTab(TemplateBrowserDialog::MyTab);

        // Through the preview: it closes first, then the browser loads.
        browser->showTemplatePreview(cardsOf(browser->grid(TemplateBrowserDialog::MyTab)).first()->templateModel());
        TemplatePreviewDialog* preview = nullptr;
        QVERIFY(waitFor([&] { return (preview = browser->findChild<TemplatePreviewDialog*>()) && preview->isVisible(); }));
        testing::findChild<QPushButton>(preview, QStringLiteral("previewLoadTemplate"))->click();
        QVERIFY(waitFor([&] { return s.said(QStringLiteral("템플릿이 로드되었습니다. 1개 노드")); }));
        QCOMPARE(s.screen->nodePositions().value(QStringLiteral("M")), QPointF(10, 20));
        // The opposite of the view-only case in saveAndLoadAcrossUsers(): there saving is disabled
        // and the clear button shown, here saving stays enabled and the clear button hidden.
        QVERIFY(s.bar(QStringLiteral("saveTemplate"))->isEnabled());
        QVERIFY(!s.bar(QStringLiteral("clearScenario"))->isVisible());
    }

    // What the preview says and offers, by whose template it is and whether it is public.
    void previewTexts_data()
    {
        // Ann is the viewer: "own" makes her the template's creator instead of Bob, and "withUser"
        // decides whether her id is passed in. "action" and "donation" hold the object names of
        // the widgets to expect, and an empty "donation" means no donation area at all.
        QTest::addColumn<bool>("own");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<bool>("withUser");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("donation");
        QTest::newRow("own private") << true << false << true << "You can load this template" << "previewLoadTemplate" << "";
        QTest::newRow("own public") << true << true << true << "You can load this template" << "previewLoadTemplate"
                                    << "noDonation";
        QTest::newRow("other public") << false << true << true << "You can load this template" << "previewLoadTemplate"
                                      << "donationButton";
        QTest::newRow("other private") << false << false << true << "Template is private" << "previewCannotLoad" << "";
        // Without a user id nobody can be matched to the creator, so even Ann's own private
        // template is treated as someone else's.
        QTest::newRow("own private, no user id") << true << false << false << "Template is private" << "previewCannotLoad"
                                                 << "";
    }

    void previewTexts()
    {
        QFETCH(bool, own);
        QFETCH(bool, isPublic);
        QFETCH(bool, withUser);
        QFETCH(QString, status);
        QFETCH(QString, action);
        QFETCH(QString, donation);
        testing::AppContainer fresh; // the owner's profile not read yet
        QWidget window;
        window.resize(1280, 800);
        window.show();
        int loads = 0;
        // Created on the heap because the preview may delete itself when it closes. The callback
        // only counts, so the test can tell that loading was asked for exactly once.
        auto* preview = new TemplatePreviewDialog(fresh, &window, model(own ? ann.id : bob.id, isPublic),
                                                  withUser ? std::optional<QString>(ann.id) : std::nullopt, [&] { ++loads; });
        // open() returns at once, unlike exec(), so the checks below can run while the dialog is
        // up.
        preview->open();
        QCOMPARE(testing::findChild<QLabel>(preview, QStringLiteral("loadStatusText"))->text(), status);
        auto* button = testing::findChild<QPushButton>(preview, action);
        QVERIFY(button);
        QCOMPARE(button->isEnabled(), action == QStringLiteral("previewLoadTemplate"));
        QVERIFY(!preview->findChild<QLabel*>(QStringLiteral("descriptionHeading")));
        if (donation.isEmpty())
            QVERIFY(!preview->findChild<QWidget*>(QStringLiteral("donationArea")));
        if (donation == QStringLiteral("donationButton")) {
            // Has to be checked before any wait: the owner's profile can arrive only once events
            // are processed, and the placeholder then gives way to the button. A container that
            // had already read the profile might never show it.
            QVERIFY(preview->findChild<QWidget*>(QStringLiteral("donationLoading")));
            QPushButton* coffee = nullptr;
            QVERIFY(waitFor([&] { return (coffee = preview->findChild<QPushButton*>(donation)); }));
            QCOMPARE(coffee->text(), QStringLiteral("buy me a coffee"));
            coffee->click();
            QVERIFY(waitFor([&] { return preview->findChild<common::DonationDialog*>(); }));
            preview->findChild<common::DonationDialog*>()->reject();
        } else if (!donation.isEmpty()) {
            QCOMPARE(testing::findChild<QLabel>(preview, donation)->text(), QStringLiteral("후원기능이 설정되지 않았습니다"));
        }
        if (button->isEnabled()) {
            // The click may delete the preview, and reading the plain pointer afterwards would
            // then touch freed memory. QPointer turns null in that case, so the check accepts a
            // preview that is deleted or merely hidden.
            QPointer<TemplatePreviewDialog> watched(preview);
            button->click();
            QCOMPARE(loads, 1);
            QVERIFY(!watched || !watched->isVisible());
        } else {
            preview->reject();
        }
    }

    // A description shows under its heading as Markdown; an empty one shows nothing.
    void previewDescription()
    {
        QWidget window;
        window.resize(1280, 800);
        // Neither preview in this slot is shown, so the description labels must already exist when
        // the constructor returns.
        TemplatePreviewDialog described(*container, &window, model(ann.id, false, QStringLiteral("**Runs** nightly")),
                                        ann.id, {});
        QCOMPARE(testing::findChild<QLabel>(&described, QStringLiteral("descriptionHeading"))->text(), QStringLiteral("Description"));
        QCOMPARE(testing::findChild<QLabel>(&described, QStringLiteral("templateDescriptionText"))->textFormat(), Qt::MarkdownText);
        // This description is present but empty, while previewTexts() covers one that is absent.
        // Both must leave the heading out.
        TemplatePreviewDialog blank(*container, &window, model(ann.id, false, QString()), ann.id, {});
        QVERIFY(!blank.findChild<QLabel*>(QStringLiteral("descriptionHeading")));
        QVERIFY(common::icons::hasGlyph(style::glyphs::fileDownload));
    }
};

// Creates the application object and runs the slots. The .moc file has to be included after the
// class because the class is declared in a source file, and the generated code needs its full
// definition.
QTEST_MAIN(TemplateDialogsTest)
#include "template_dialogs_test.moc"
