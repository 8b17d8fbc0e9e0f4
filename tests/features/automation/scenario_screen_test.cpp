// The scenario screen over the devserver with two users: the canvas's
// placement grid, connection drawing and dragging at any zoom, connections
// and their cycle rule, removing nodes, the app bar and side panel widths,
// Python file drops, and the saved-script library with its preview.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/widgets/app_dialog.h"
#include "common/widgets/toggle_switch.h"
#include "core/state/provider_container.h"
#include "features/automation/models/scenario_graph.h"
#include "features/automation/services/python_file_drop.h"
#include "features/automation/services/scenario_python.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/canvas/canvas_items.h"
#include "features/automation/views/canvas/scenario_canvas.h"
#include "features/automation/views/cell_editor/cell_card.h"
#include "features/automation/views/cell_editor/custom_script_edit_panel.h"
#include "features/automation/views/cell_editor/markdown_description_editor.h"
#include "features/automation/views/cell_editor/script_save_dialog.h"
#include "features/automation/views/library/server_script_browser_panel.h"
#include "features/automation/views/library/unified_script_preview_dialog.h"
#include "features/automation/views/new_scenario_screen.h"
#include "scenario_fixture.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <array>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vantorel;
using namespace automation;
using testing::await;
using testing::waitFor;

namespace {
// Runs the real scenario widgets against one backend and one container that the whole class
// shares, while each test that needs a screen builds its own window and graph. Nodes from
// scriptNode, whose id is also their name, enter through Screen::add as they would from the
// library. The tests then act by calling the screen or sending mouse events, and read back node
// links, stored positions, canvas items and recorded snack bars. Pure helpers for placement,
// geometry, cycles and file collection are also called directly. The two-user library test changes
// who is signed in, and signs Ann in again for its last part.
ScriptNodePtr scriptNode(const QString& id)
{
    ScriptNode::Options options;
    options.isCustomScript = true;
    options.customScriptCells = {QStringLiteral("print('%1')").arg(id)};
    return std::make_shared<ScriptNode>(id, id, options);
}

// The screen with nodes added the way the library adds them.
struct Screen : testing::ScenarioWindow {
    using ScenarioWindow::ScenarioWindow;
    // A→B→C.
    std::array<ScriptNodePtr, 3> chain()
    {
        // A braced list is evaluated left to right, so A, B and C are added in that order, which
        // the later checks on node order rely on.
        const std::array<ScriptNodePtr, 3> nodes{add(QStringLiteral("A")), add(QStringLiteral("B")), add(QStringLiteral("C"))};
        screen->createConnection(nodes[0], nodes[1]);
        screen->createConnection(nodes[1], nodes[2]);
        return nodes;
    }
    ScriptNodePtr add(const QString& id)
    {
        // The caller gets back the very pointer it handed to the screen. Tests read nextNodes and
        // previousNodes through it after a connection is made, so the screen has to keep this
        // object in its graph and not a copy.
        ScriptNodePtr node = scriptNode(id);
        screen->addServerScriptToScenario(node);
        return node;
    }
};

// Keeps the order of the list, so a comparison against the result checks the order of the nodes as
// well as which ones are there.
QStringList idsOf(const QList<ScriptNodePtr>& nodes)
{
    QStringList ids;
    for (const auto& n : nodes)
        ids.append(n->id);
    return ids;
}

// Returns null while no such window is up, which lets waitFor poll it until a dialog opens. The
// visibility test skips a closed dialog of the same name that has not been destroyed yet.
template <typename T>
T* topLevel(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* w = qobject_cast<T*>(top); w && w->isVisible() && w->objectName() == name)
            return w;
    }
    return nullptr;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates the missing parent folders first, so nested test files can be written in any order.
    // The file is flushed and closed when it goes out of scope, before the caller links to it or
    // drops it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Qt Test runs the slots in the order they are declared, over the same database. The library test
// near the end expects exactly one script in the browser, so a test placed before it must not
// leave a public script behind.
class ScenarioScreenTest : public testing::TwoUserTest {
    Q_OBJECT

private slots:
    // When this check fails Qt Test runs none of the test functions, so they can take the
    // container and Ann's session for granted.
    void initTestCase() { QVERIFY(startWithTwoUsers()); }
    // Destroys the container before the app is disconnected, so nothing held in it outlives the
    // connection.
    void cleanupTestCase() { stopApp(); }

    // From index 1 on, the expected places form three columns 200 apart around the centre: x is
    // centre + (k % 3 - 1) * 200 and y is centre + (k / 3 - 1) * 200, both kept 80 inside the
    // canvas. For k = 7 that is column 1 and row 2, so (1920 + 0, 1200 + 200) = (1920, 1400).
    // Index 0 is a case of its own, 100 above the centre.
    void placementGrid_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("position");
        // The canvas of a 1280 by 800 window, three times its size each way, so the first row
        // gives the same point the real screen uses in canvasPlacementTransformAndDrag.
        const QSizeF big(3840, 2400); // centre (1920, 1200)
        QTest::newRow("first") << 0 << big << QPointF(1920, 1100);
        QTest::newRow("1") << 1 << big << QPointF(1920, 1000);
        QTest::newRow("2") << 2 << big << QPointF(2120, 1000);
        QTest::newRow("3") << 3 << big << QPointF(1720, 1200);
        QTest::newRow("7") << 7 << big << QPointF(1920, 1400);
        // A window 600 high: from the 19th node of a batch on, rows stop 80 above the bottom.
        const QSizeF low(1800, 1800);
        // Column 0 gives 900 - 200 = 700. Row 6 gives 900 + 5 * 200 = 1900, which is cut to 1800 -
        // 80 = 1720. Row 5 still fits, at 1700.
        QTest::newRow("row clamped") << 18 << low << QPointF(700, 1720);
        QTest::newRow("row clamped later") << 25 << low << QPointF(900, 1720);
        // The centre is (50, 50), so 100 above it is y = -50. Index 0 keeps that place although it
        // lies outside the canvas.
        QTest::newRow("first never clamped") << 0 << QSizeF(100, 100) << QPointF(50, -50);
        // Both limits apply here: x is 150 + 200 = 350, cut to 300 - 80 = 220, and y is 150 - 200
        // = -50, raised to 80.
        QTest::newRow("column clamped") << 2 << QSizeF(300, 300) << QPointF(220, 80);
    }

    void placementGrid()
    {
        QFETCH(int, k);
        QFETCH(QSizeF, size);
        QFETCH(QPointF, position);
        QCOMPARE(findAvailablePositionWithIndex(k, QPointF(size.width() / 2, size.height() / 2), size), position);
    }

    // Anchors 40 in; the curve leaves heading right and ends 40 before the
    // target's anchor; the tip is 5 further right; the delete button sits
    // on the midpoint of the straight line.
    void connectionGeometry_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QPointF>("tip");
        QTest::addColumn<QPointF>("button");
        // The anchors are (40, 40) and (240, 40). Each end moves 40 along the line towards the
        // other anchor, giving 80 and 200. The midpoint is (140, 40), and the button's position is
        // 12 left of and above it, (128, 28), so that the button is centred there.
        QTest::newRow("right") << QPointF(0, 0) << QPointF(200, 0) << QPointF(80, 40) << QPointF(200, 40)
                               << QPointF(205, 40) << QPointF(128, 28);
        // With the target on the left the ends move the other way: the anchor at x = 340 gives a
        // start at 300, and the one at 40 gives an end at 80. The tip still goes 5 to the right of
        // the end.
        QTest::newRow("left") << QPointF(300, 100) << QPointF(0, 100) << QPointF(300, 140) << QPointF(80, 140)
                              << QPointF(85, 140) << QPointF(178, 128);
        // Two anchors on one point give a line of no length and so no direction to move along. The
        // ends must then stay on the anchor itself instead of turning into a division by zero.
        QTest::newRow("same place") << QPointF(10, 10) << QPointF(10, 10) << QPointF(50, 50) << QPointF(50, 50)
                                    << QPointF(55, 50) << QPointF(38, 38);
    }

    void connectionGeometry()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        const ConnectionShape s = connectionShape(from, to);
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(QPointF, tip);
        QFETCH(QPointF, button);
        QCOMPARE(s.start, start);
        QCOMPARE(s.end, end);
        QCOMPARE(s.tip, tip);
        // The control points lie 100 to the right of the start and 100 to the left of the end
        // whichever way the target lies. In the "left" row they are at x = 400 and x = -20, so the
        // curve swings out and comes back, and still enters the target heading right. That is why
        // one fixed arrowhead fits all rows.
        QCOMPARE(s.control1, start + QPointF(100, 0));
        QCOMPARE(s.control2, end - QPointF(100, 0));
        // The arrowhead points right: its wings 12 back and 7.2 to each side.
        QCOMPARE(s.wing1, tip + QPointF(-12, 7.2));
        QCOMPARE(s.wing2, tip + QPointF(-12, -7.2));
        QCOMPARE(connectionDeleteButtonPosition(from, to), button);
    }

    // The first node lands above the centre; the canvas shows the centre at
    // 80 % zoom a little right of and below the middle; dragging at zoom 0.5
    // keeps the node under the pointer.
    void canvasPlacementTransformAndDrag()
    {
        Screen s(*container);
        ScenarioCanvas* canvas = s.screen->canvas();
        QVERIFY(canvas);
        const QSizeF size = canvas->canvasSize();
        QCOMPARE(size, QSizeF(3 * 1280, 3 * 800));
        QCOMPARE(canvas->zoom(), 0.8);
        // At zoom 0.8 the canvas centre x = 1920 is drawn at 1536 - 853.3 = 682.7, against a
        // window middle of 640. With a height of 800 the centre y = 1200 is drawn at 960 - 533.3 =
        // 426.7, against 400.
        QCOMPARE(canvas->translation(), QPointF(-1280 / 1.5, -s.screen->height() / 1.5));
        QVERIFY(canvas->addButton());
        const ScriptNodePtr a = s.add(QStringLiteral("A"));
        QCOMPARE(s.messages().last(), QStringLiteral("Added \"A\" to scenario"));
        QCOMPARE(s.screen->nodePositions().value(QStringLiteral("A")), QPointF(1920, 1100));
        // Each single add takes the place of index 0, so B lands exactly on top of A. The drag
        // below depends on this: the press has to pick B, the node added later.
        const ScriptNodePtr b = s.add(QStringLiteral("B"));
        QCOMPARE(s.screen->nodePositions().value(QStringLiteral("B")), QPointF(1920, 1100)); // the same spot

        // A viewport point is the canvas point times the zoom plus the translation: 1920 * 0.5 -
        // 800 = 160 and 1100 * 0.5 - 400 = 150.
        canvas->setViewTransform(0.5, QPointF(-800, -400));
        QCOMPARE(canvas->mapFromScene(QPointF(1920, 1100)), QPoint(160, 150));
        NodeItem* item = canvas->nodeItem(QStringLiteral("B"));
        QVERIFY(item);
        const QPoint grab = canvas->mapFromScene(QPointF(1970, 1140)); // inside B's circle
        QTest::mousePress(canvas->viewport(), Qt::LeftButton, {}, grab);
        QTest::mouseMove(canvas->viewport(), grab + QPoint(50, 0));
        // The pointer has now moved 100 viewport pixels, which at zoom 0.5 are 200 canvas units,
        // so B must go from x = 1920 to 2120. A drag that ignored the zoom would stop at 2020.
        QTest::mouseMove(canvas->viewport(), grab + QPoint(100, 0));
        QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, {}, grab + QPoint(100, 0));
        QCOMPARE(s.screen->nodePositions().value(QStringLiteral("B")), QPointF(2120, 1100));
        QCOMPARE(item->pos(), QPointF(2120, 1100));
        // Hovering shows the remove button outside connection mode only.
        const QPoint over = canvas->mapFromScene(QPointF(2170, 1140));
        // The release left the pointer on this same viewport point, (285, 170). Going one pixel
        // off and back makes the second move a real change of position for the hover to react to.
        QTest::mouseMove(canvas->viewport(), over + QPoint(1, 1));
        QTest::mouseMove(canvas->viewport(), over);
        QVERIFY(waitFor([&] { return item->isHovering(); }));
        QVERIFY(item->removeButton()->isVisible());
        s.screen->toggleConnectionMode();
        // Looks the item up again instead of using the earlier pointer, so the check does not
        // depend on the item outliving the switch of mode.
        NodeItem* connecting = canvas->nodeItem(QStringLiteral("B"));
        QTest::mouseMove(canvas->viewport(), over + QPoint(2, 2));
        QVERIFY(waitFor([&] { return connecting->isHovering(); }));
        QVERIFY(!connecting->removeButton()->isVisible());
        // 70 % opacity as a colour byte, rounded to the nearest: 178.5 + 0.5 gives 179.
        QCOMPARE(connecting->circleColor().alpha(), int(0.7 * 255 + 0.5));
        s.screen->toggleConnectionMode();

        // The wheel zooms around the pointer and stops at 4.
        const QPointF under = (QPointF(300, 200) - canvas->translation()) / canvas->zoom();
        // Starting from 0.5, the 22nd step of 1.1 would pass 4, so the remaining steps push
        // against the limit. They must not shift the translation either, or the canvas point noted
        // above would drift away from the pointer.
        for (int i = 0; i < 40; ++i)
            canvas->zoomAt(QPointF(300, 200), 1.1);
        QCOMPARE(canvas->zoom(), 4.0);
        QCOMPARE(canvas->canvasToViewport(under), QPointF(300, 200));
    }

    // A→B→C: C→A is refused, A→C accepted; A→B, A→C: B→C accepted, then C→B
    // refused, and A→B again changes nothing. Taps in connection mode pick
    // the source first; the delete button of a connection removes it.
    void connectionsAndCycles()
    {
        Screen s(*container);
        const auto [a, b, c] = s.chain();
        s.screen->createConnection(c, a);
        QCOMPARE(s.messages().last(), QStringLiteral("Cannot create connection: would create a cycle"));
        // A connection is stored at both ends, in nextNodes of the source and previousNodes of the
        // target. A refusal must leave both lists as they were, since an entry on one side alone
        // would be half a link.
        QCOMPARE(c->nextNodes, QStringList());
        QCOMPARE(a->previousNodes, QStringList());
        s.screen->createConnection(a, c);
        QCOMPARE(a->nextNodes, (QStringList{QStringLiteral("B"), QStringLiteral("C")}));

        // A second screen on the same container has a graph and a message list of its own, so the
        // connections made in the first do not count here.
        Screen t(*container);
        const ScriptNodePtr x = t.add(QStringLiteral("X"));
        const ScriptNodePtr y = t.add(QStringLiteral("Y"));
        const ScriptNodePtr z = t.add(QStringLiteral("Z"));
        t.screen->createConnection(x, y);
        t.screen->createConnection(x, z);
        t.screen->createConnection(y, z);
        QCOMPARE(y->nextNodes, QStringList{QStringLiteral("Z")});
        // The count before the refused Z→Y shows that it reports exactly one message.
        const qsizetype before = t.messages().size();
        t.screen->createConnection(z, y);
        QCOMPARE(t.messages().size(), before + 1);
        QCOMPARE(z->nextNodes, QStringList());
        t.screen->createConnection(x, y);
        QCOMPARE(x->nextNodes, (QStringList{QStringLiteral("Y"), QStringLiteral("Z")}));
        QCOMPARE(y->previousNodes, QStringList{QStringLiteral("X")});

        // Taps: X, X again, then Z when Z→X would loop: refused, no source left.
        t.screen->toggleConnectionMode();
        t.screen->onNodeTap(z);
        t.screen->onNodeTap(z);
        t.screen->onNodeTap(x);
        // One message came from the refused Z→Y and one more comes from the taps, so repeating X→Y
        // added none. Z→X has to be refused because X→Z already exists.
        QVERIFY(waitFor([&] { return t.messages().size() == before + 2; }));
        QCOMPARE(z->nextNodes, QStringList());
        ScenarioCanvas* canvas = t.screen->canvas();
        QVERIFY(waitFor([&] { return canvas->deleteButtons().size() == 3; }));
        ConnectionDeleteButton* first = canvas->deleteButtons().first();
        QCOMPARE(first->pos(), connectionDeleteButtonPosition(t.screen->nodePositions().value(first->fromId),
                                                              t.screen->nodePositions().value(first->toId)));
        // The ids are copied before the press, because pressing removes the connection and its
        // button may be destroyed with it.
        const QString from = first->fromId;
        const QString to = first->toId;
        first->press();
        // Three connections were drawn: X→Y, X→Z and Y→Z. Whichever button came first, exactly one
        // of them must go, and the source's nextNodes must lose the target too.
        QVERIFY(waitFor([&] { return canvas->deleteButtons().size() == 2; }));
        QVERIFY(!allNodesAsMap(t.screen->rootNode()).byId.value(from)->nextNodes.contains(to));
    }

    // A lattice of 40 layers of two nodes, each joined to both of the next
    // layer: 2^40 paths, yet the cycle check answers at once either way.
    void cycleCheckOnDeepLattice()
    {
        // Builds the graph with the model functions alone, no screen involved. Two start nodes and
        // 39 doublings between the layers make the 2^40 paths, so a check that follows each path
        // would not finish, while one that visits each node once has about 80 to look at.
        const ScriptNodePtr root = std::make_shared<ScriptNode>(QStringLiteral("root"), QStringLiteral("Root"));
        QList<std::array<ScriptNodePtr, 2>> layers;
        for (int layer = 0; layer < 40; ++layer) {
            std::array<ScriptNodePtr, 2> pair{scriptNode(QStringLiteral("L%1a").arg(layer)),
                                              scriptNode(QStringLiteral("L%1b").arg(layer))};
            for (const ScriptNodePtr& node : pair) {
                appendToScenario(root, node);
                // The top layer has nothing above it to be joined from. For the others
                // layers.last() is still the layer above, because the new pair is appended after
                // this loop. That also keeps the two nodes of a pair unconnected to each other.
                if (!layers.isEmpty())
                    for (const ScriptNodePtr& above : layers.last())
                        above->addConnection(node->id);
            }
            layers.append(pair);
        }
        const ScriptNodePtr outside = scriptNode(QStringLiteral("outside"));
        appendToScenario(root, outside);
        // The arguments are the graph, the source and the target. Nothing in the lattice leads
        // back to the outside node, so the answer is no only after all that L0a can reach has been
        // searched, which is the costliest case.
        QVERIFY(!wouldCreateCycle(root, *outside, *layers.first()[0]));
        // L0a reaches both nodes of the last layer, so a connection from L39b back up to L0a
        // closes a loop.
        QVERIFY(wouldCreateCycle(root, *layers.last()[1], *layers.first()[0]));
    }

    // Removing B of A→B→C leaves no connection naming B and no position for
    // it, so A and C still run; an editor open on B closes.
    void removeNodeDropsItsLinks()
    {
        Screen s(*container);
        const auto [a, b, c] = s.chain();
        // Opens the editor on the node about to be removed. Left open, it would go on editing a
        // node that is no longer in the scenario.
        s.screen->openCustomScriptPanel(b);
        QVERIFY(s.screen->customScriptPanel());
        s.screen->removeNode(b);
        for (const ScriptNodePtr& node : allNodesAsMap(s.screen->rootNode()).order) {
            QVERIFY(!node->nextNodes.contains(QStringLiteral("B")));
            QVERIFY(!node->previousNodes.contains(QStringLiteral("B")));
        }
        QVERIFY(!s.screen->nodePositions().contains(QStringLiteral("B")));
        // B was C's sole predecessor. With that link cleared on C's side too, C has nothing left
        // to wait for and stays in the execution order after A.
        QCOMPARE(idsOf(ScriptNode::calculateExecutionOrder(allNonRootNodes(s.screen->rootNode()))),
                 (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        QVERIFY(!s.screen->customScriptPanel());
        QVERIFY(!s.screen->canvas()->nodeItem(QStringLiteral("B")));

        // The same id twice gets a suffix; clearing closes an editor too.
        s.add(QStringLiteral("A"));
        // A is taken, so the first new node becomes A_2, and with that taken as well the second
        // becomes A_3. New nodes go to the end of the list.
        s.add(QStringLiteral("A"));
        QCOMPARE(idsOf(allNonRootNodes(s.screen->rootNode())),
                 (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("A_2"), QStringLiteral("A_3")}));
        s.screen->openCustomScriptPanel(c);
        s.screen->performClearScenario();
        QVERIFY(!s.screen->customScriptPanel());
        // Clearing empties the root node but keeps it, so nodes can be added again afterwards.
        QVERIFY(s.screen->rootNode()->children.isEmpty());
        QVERIFY(s.screen->nodePositions().isEmpty());
    }

    // The app bar is wide from 1200 on. The widest edit panel is 80 % of the window, kept between
    // 900 and 1500: 1199 gives 959.2 and so 959, 1000 gives 800 and is raised to 900, 2000 gives
    // 1600 and is cut to 1500. The browser takes 45 %, at most 800: 1199 gives 539.55 and so 539,
    // while 2000 gives 900 and is cut to 800.
    void appBarAndPanelWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("widestPanel");
        QTest::addColumn<int>("browserWidth");
        QTest::addColumn<int>("browserColumns");
        QTest::newRow("1000") << 1000 << false << 900 << 450 << 1;
        QTest::newRow("1199") << 1199 << false << 959 << 539 << 2;
        QTest::newRow("1200") << 1200 << true << 960 << 540 << 2;
        QTest::newRow("2000") << 2000 << true << 1500 << 800 << 3;
    }

    void appBarAndPanelWidths()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(int, widestPanel);
        QFETCH(int, browserWidth);
        QFETCH(int, browserColumns);
        Screen s(*container, QSize(width, 800));
        for (const char* name : {"loadTemplate", "restartSession", "runScenario"})
            QVERIFY(testing::findChild<QPushButton>(s.screen, QString::fromLatin1(name))->isVisible());
        for (const char* name : {"saveTemplate", "connectNodes", "resetEnv"})
            QCOMPARE(testing::findChild<QPushButton>(s.screen, QString::fromLatin1(name))->isVisible(), wide);
        QCOMPARE(testing::findChild<common::ToggleSwitch>(s.screen, QStringLiteral("secureModeSwitch"))->isVisible(), wide);
        QVERIFY(!testing::findChild<QPushButton>(s.screen, QStringLiteral("clearScenario"))->isVisible());

        s.screen->openCustomScriptPanel();
        // Dragging left widens the panel. The distance is far more than any window here allows, so
        // the result is the upper limit itself, and the drag back below finds the lower one the
        // same way.
        s.screen->dragPanelHandle(-5000);
        QCOMPARE(int(s.screen->customScriptPanelWidth()), widestPanel);
        QCOMPARE(s.screen->customScriptPanel()->width(), widestPanel);
        s.screen->dragPanelHandle(5000);
        QCOMPARE(int(s.screen->customScriptPanelWidth()), 900);
        // The panel's least width of 900 and the 4 of its drag handle are taken from the canvas: a
        // window 1000 wide leaves it 96.
        QCOMPARE(s.screen->canvas()->width(), std::max(0, s.screen->width() - 904));
        s.screen->closeCustomScriptPanel();

        s.screen->toggleServerScriptBrowser();
        // The panel reaches its resting place, x = 20, some time after the toggle, so the test
        // waits for that before it measures and clicks outside.
        QVERIFY(waitFor([&] { return s.screen->browserPanel()->x() == 20; }));
        QCOMPARE(s.screen->browserPanel()->width(), browserWidth);
        QCOMPARE(ServerScriptBrowserPanel::columnsForWidth(browserWidth), browserColumns);
        testing::click(testing::findChild<QWidget>(s.screen, QStringLiteral("browserBarrier")));
        QVERIFY(waitFor([&] { return !s.screen->browserPanel(); }));

        // A view-only template: Save Template disabled, Clear Scenario shown when wide.
        s.screen->loadTemplateWithMetadata(QStringLiteral("view_only"), {scriptNode(QStringLiteral("T"))});
        // Asks for the enabled state and not the visibility, since in the narrow rows this button
        // is hidden but must be disabled all the same.
        QVERIFY(!testing::findChild<QPushButton>(s.screen, QStringLiteral("saveTemplate"))->isEnabled());
        QCOMPARE(testing::findChild<QPushButton>(s.screen, QStringLiteral("clearScenario"))->isVisible(), wide);
    }

    // A window narrower than the panel's least width shows the panel whole.
    void narrowWindowShowsWholePanel()
    {
        Screen s(*container, QSize(600, 600));
        s.screen->openCustomScriptPanel();
        const QWidget* panel = s.screen->customScriptPanel();
        const QWidget* body = panel->parentWidget();
        // QRect::right() is the last column inside the rectangle, hence the - 1. With the handle's
        // 4 in front, a body 600 wide leaves the panel 596, below its usual least width of 900.
        // Keeping the 900 would push its right side out of the window.
        QCOMPARE(panel->geometry().right(), body->width() - 1);
        QCOMPARE(panel->x(), 4);
    }

    // Three Python files at several depths, a text file, SCRIPT.PY, a link to
    // a Python file inside and one file that is no UTF-8: four nodes, one failure.
    void pythonFileDrop()
    {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("drop"));
        writeFile(root + QStringLiteral("/one.py"), "x = 1\n");
        writeFile(root + QStringLiteral("/a/two.py"), "import tkinter\n");
        // An empty file is still a Python file and must become a node with one cell, as checked
        // below.
        writeFile(root + QStringLiteral("/a/b/three.py"), "");
        writeFile(root + QStringLiteral("/notes.txt"), "text");
        writeFile(root + QStringLiteral("/SCRIPT.PY"), "print('upper')\n");
        // 0xFF does not occur in UTF-8, so decoding has to fail. The length is given because the
        // bytes hold a zero, at which a plain C string would end. The literal is split because b,
        // a and d are hex digits and would otherwise be read as part of the \x00 escape.
        writeFile(root + QStringLiteral("/a/bad.py"), QByteArray("\xff\xfe\x00" "bad", 6));
        // Within the dropped folder the link adds neither a node nor a failure, since its target
        // is there already. Dropped on its own further down, it is imported.
        QVERIFY(QFile::link(root + QStringLiteral("/one.py"), root + QStringLiteral("/a/link.py")));
        Screen s(*container);
        // The folder and a file inside it, and the folder twice: each file once.
        await(s.screen->handlePythonFileDrop({root, root + QStringLiteral("/one.py"), root + QStringLiteral("/")}));
        QCOMPARE(s.messages().last(), QStringLiteral("Imported 4 Python file(s); failed to import 1."));
        QList<ScriptNodePtr> nodes = allNonRootNodes(s.screen->rootNode());
        QStringList names;
        for (const ScriptNodePtr& n : nodes)
            names.append(n->name);
        // Sorted so that the test does not depend on the order in which the folder is read. The
        // comparison is by case, which puts SCRIPT.PY first.
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("SCRIPT.PY"), QStringLiteral("one.py"), QStringLiteral("three.py"),
                                     QStringLiteral("two.py")}));
        QSet<QString> ids;
        for (const ScriptNodePtr& n : nodes) {
            ids.insert(n->id);
            QCOMPARE(n->customScriptCells.size(), 1);
            QVERIFY(n->isCustomScript);
            QCOMPARE(n->userId, std::optional<QString>(ann.id));
            // There is one mode for each cell. The tkinter import sends two.py to a process of its
            // own, and the other files run inline.
            QCOMPARE(n->customScriptExecutionModes,
                     QStringList{n->name == QStringLiteral("two.py") ? QStringLiteral("subprocess") : QStringLiteral("inline")});
            QVERIFY(s.screen->nodePositions().contains(n->id));
        }
        QCOMPARE(ids.size(), 4);
        // A text file and a path that does not exist are passed over and not counted as failures,
        // so the message says that nothing was found.
        await(s.screen->handlePythonFileDrop({root + QStringLiteral("/notes.txt"), dir.filePath(QStringLiteral("gone.py"))}));
        QCOMPARE(s.messages().last(), QStringLiteral("No Python files found in the dropped items."));
        await(s.screen->handlePythonFileDrop({root + QStringLiteral("/a/link.py")}));
        QCOMPARE(s.messages().last(), QStringLiteral("Imported 1 Python file(s) as nodes."));

        // At most the limit of files; a file over the size limit counts as failed.
        DropLimits limits;
        // The folder holds five importable candidates besides the link, so the list has to be cut
        // at two.
        limits.maxFiles = 2;
        QCOMPARE(await(collectPythonFilesFromDrop({root}, limits)).size(), 2);
        // one.py has 6 bytes, twice the limit. As the sole file it leaves nothing imported, and
        // the message then differs from the one for a partly failed drop.
        limits.maxFileBytes = 3;
        const DropImport small = importPythonFiles({root + QStringLiteral("/one.py")}, std::nullopt, limits);
        QCOMPARE(dropImportMessage(small), QStringLiteral("Failed to load the dropped Python files."));
    }

    // The description editor's snippets go in at the cursor (position 0
    // before any click) and leave the cursor after them.
    void markdownSnippets()
    {
        QStringList reported;
        MarkdownDescriptionEditor editor([&](const QString& t) { reported.append(t); }, QStringLiteral("ab"));
        editor.insertMarkdownSyntax(QStringLiteral("**{}**"), QStringLiteral("bold text"));
        QCOMPARE(editor.text(), QStringLiteral("**bold text**ab"));
        // The {} in the pattern is replaced by the sample text. The snippet is 2 + 9 + 2 = 13
        // characters long, and the cursor stands right behind it.
        QCOMPARE(editor.field()->textCursor().position(), 13);
        QTextCursor all = editor.field()->textCursor();
        // Selects the whole text to show that a snippet does not overwrite a selection: it goes in
        // where the selection starts and the old text follows. The cursor ends at 1 + 2 + 7 = 10.
        all.select(QTextCursor::Document);
        editor.field()->setTextCursor(all);
        editor.insertMarkdownSyntax(QStringLiteral("\n# {}"), QStringLiteral("heading"));
        QCOMPARE(editor.text(), QStringLiteral("\n# heading**bold text**ab"));
        QCOMPARE(editor.field()->textCursor().position(), 10);
        const QString table = QStringLiteral("\n| Header 1 | Header 2 |\n|----------|----------|\n| Cell 1   | Cell 2   |\n");
        MarkdownDescriptionEditor twice([](const QString&) {}, QString());
        testing::findChild<QToolButton>(&twice, QStringLiteral("markdownTable"))->click();
        testing::findChild<QToolButton>(&twice, QStringLiteral("markdownTable"))->click();
        QCOMPARE(twice.text(), table + table);
        // The callback receives the whole text and not just the inserted part. The second editor
        // has its own callback, so the last entry still belongs to the first.
        QCOMPARE(reported.last(), editor.text());
        MarkdownDescriptionEditor example([](const QString&) {});
        // Leaving out the start text fills the editor with the example.
        QCOMPARE(example.text(), MarkdownDescriptionEditor::exampleText());
        QCOMPARE(example.text().count(QLatin1Char('\n')), 31);
    }

    // Every glyph the workspace names is in the bundled icon font.
    void workspaceGlyphsExist()
    {
        namespace g = style::glyphs;
        // The list is kept by hand, so a glyph newly used in the workspace must be added here to
        // be covered. A failure prints the code point in hex.
        for (const common::icons::Glyph glyph :
             {g::block, g::playArrow, g::stop, g::dragIndicator, g::cloudUpload, g::cloudDownload,
              g::favorite, g::favoriteBorder, g::inbox, g::share, g::textFields, g::formatBold, g::formatItalic,
              g::bulletList, g::numberedList, g::formatQuote, g::tableChart, g::dragHandle, g::codeOff, g::shield,
              g::security, g::dataObject})
            QVERIFY2(common::icons::hasGlyph(glyph), qPrintable(QString::number(uint(glyph.codePoint), 16)));
    }

    // The save dialog: a blank title becomes "Custom Script" and cannot be
    // saved blank; an update of one's own saved script starts from that
    // script's description and sharing, so saving it keeps them.
    void scriptSaveDialogStartValues()
    {
        // The dialogs are children of this recorder window, so the messages they show can be read
        // from it.
        testing::SnackBarRecorder window;
        window.resize(1280, 800);
        window.show();
        ScriptSaveStart fresh;
        fresh.initialTitle = QStringLiteral("   ");
        ScriptSaveDialog blank(&window, fresh);
        QCOMPARE(testing::findChild<QLineEdit>(&blank, QStringLiteral("scriptTitle"))->text(), QStringLiteral("Custom Script"));
        QVERIFY(!blank.findChild<QRadioButton*>(QStringLiteral("updateExisting")));
        testing::findChild<QLineEdit>(&blank, QStringLiteral("scriptTitle"))->setText(QStringLiteral("  "));
        // The refused save sets no result and leaves the dialog usable, so the corrected title can
        // be saved from the same dialog. That title is stored trimmed: " New " becomes "New".
        blank.save();
        QCOMPARE(window.shown.last().message, QStringLiteral("제목을 입력해주세요."));
        QVERIFY(!blank.result());
        testing::findChild<QLineEdit>(&blank, QStringLiteral("scriptTitle"))->setText(QStringLiteral(" New "));
        blank.save();
        QCOMPARE(blank.result()->name, QStringLiteral("New"));
        QCOMPARE(blank.result()->description, std::nullopt); // the example text was never touched
        QCOMPARE(blank.result()->isPublic, false);
        QCOMPARE(blank.result()->shareLevel, QStringLiteral("fork_edit"));
        QCOMPARE(blank.result()->isUpdate, false);

        ScriptSaveStart own;
        own.initialTitle = QStringLiteral("Mine");
        own.isLinked = true;
        own.isOwner = true;
        own.description = QStringLiteral("Keeps its words");
        own.isPublic = true;
        own.shareLevel = QStringLiteral("view_only");
        ScriptSaveDialog update(&window, own);
        // Even for the owner of a linked script the dialog starts on saving a new one, so
        // overwriting the stored script takes a deliberate choice.
        QVERIFY(testing::findChild<QRadioButton>(&update, QStringLiteral("saveAsNew"))->isChecked());
        testing::findChild<QRadioButton>(&update, QStringLiteral("updateExisting"))->setChecked(true);
        update.save();
        // Nothing was edited after choosing the update, so these values can come only from the
        // start data. Falling back to the defaults of a new script would wipe the description and
        // make a public script private.
        QCOMPARE(update.result()->description, std::optional<QString>(QStringLiteral("Keeps its words")));
        QCOMPARE(update.result()->isPublic, true);
        QCOMPARE(update.result()->shareLevel, QStringLiteral("view_only"));
        QCOMPARE(update.result()->isUpdate, true);
    }

    // A saves a public "Use Only" script; B finds it hidden, adds it, may not
    // delete it, sees a like at once and its roll-back when the request
    // fails; A deletes it after the confirmation.
    void savedScriptLibraryForTwoUsers()
    {
        Screen s(*container);
        s.screen->openCustomScriptPanel();
        CustomScriptEditPanel* panel = s.screen->customScriptPanel();
        panel->card(0)->findChild<QPlainTextEdit*>(QStringLiteral("cellEditor"))->setPlainText(QStringLiteral("print('x')"));
        testing::findChild<QLineEdit>(panel, QStringLiteral("scriptName"))->setText(QStringLiteral("Secret Sauce"));
        // The task is started but not awaited yet, because it stays suspended until the save
        // dialog is answered. Awaiting it here would keep the test from ever reaching that dialog.
        // Deleting a script below follows the same pattern.
        auto saving = panel->saveToSupabase();
        ScriptSaveDialog* dialog = nullptr;
        QVERIFY(waitFor([&] { return (dialog = topLevel<ScriptSaveDialog>(QStringLiteral("scriptSaveDialog"))); }));
        testing::findChild<QCheckBox>(dialog, QStringLiteral("makePublic"))->setChecked(true);
        testing::findChild<QRadioButton>(dialog, QStringLiteral("shareViewOnly"))->setChecked(true);
        QVERIFY(!dialog->findChild<QRadioButton*>(QStringLiteral("updateExisting"))); // a new script
        testing::findChild<QPushButton>(dialog, QStringLiteral("saveToCloudConfirm"))->click();
        await(std::move(saving));
        QCOMPARE(s.messages().last(), QStringLiteral("Secret Sauce이(가) 성공적으로 저장되었습니다!"));
        s.screen->closeCustomScriptPanel();

        signInAs(bob);
        Screen b(*container, testing::shotWindowSize());
        b.screen->toggleServerScriptBrowser();
        ServerScriptBrowserPanel* browser = b.screen->browserPanel();
        QVERIFY(browser);
        // The list is loaded from the server after the panel opens, so the test has to wait for
        // it. Bob has no scripts of his own, and the one entry is Ann's public script.
        QVERIFY(waitFor([&] { return browser->filteredScripts().size() == 1; }));
        QCOMPARE(testing::findChild<QLabel>(browser, QStringLiteral("shareLabel"))->text(), QStringLiteral("HIDDEN"));
        QVERIFY(browser->findChild<QLabel*>(QStringLiteral("hiddenMark")));
        QVERIFY(!browser->findChild<QToolButton*>(QStringLiteral("deleteScript")));
        QCOMPARE(testing::findChild<QToolButton>(browser, QStringLiteral("previewScript"))->toolTip(), QStringLiteral("Code Hidden"));
        // The owner's address can arrive later than the script itself, so it is waited for
        // separately.
        QVERIFY(waitFor([&] { return browser->findChild<QLabel*>(QStringLiteral("ownerEmail")); }));
        QCOMPARE(browser->findChild<QLabel*>(QStringLiteral("ownerEmail"))->text(), ann.email);
        // The search looks at names only, without regard to case.
        auto* search = testing::findChild<QLineEdit>(browser, QStringLiteral("scriptSearch"));
        search->setText(QStringLiteral("SAUCE"));
        QCOMPARE(browser->filteredScripts().size(), 1);
        search->setText(QStringLiteral("zzz"));
        QVERIFY(browser->filteredScripts().isEmpty());
        QVERIFY(testing::findChild<QWidget>(browser, QStringLiteral("scriptsEmpty"))->isVisible());
        search->clear();
        QCOMPARE(browser->filteredScripts().size(), 1);
        QTest::qWait(350);
        s.window.hide(); // only this window in the picture
        testing::saveScreenshot(&b.window, QStringLiteral("automation_browser"));

        browser->showScriptPreviewDialog(browser->filteredScripts().first());
        UnifiedScriptPreviewDialog* preview = nullptr;
        QVERIFY(waitFor([&] { return (preview = topLevel<UnifiedScriptPreviewDialog>(QStringLiteral("scriptPreviewDialog"))); }));
        preview->selectTab(1);
        QCOMPARE(testing::findChild<QLabel>(preview, QStringLiteral("codeHiddenTitle"))->text(), QStringLiteral("Code Hidden by Author"));
        QCOMPARE(testing::findChild<QLabel>(preview, QStringLiteral("accessNoticeText"))->text(),
                 QStringLiteral("Code is hidden, but you can still use it"));
        QVERIFY(waitFor([&] { return preview->findChild<QPushButton*>(QStringLiteral("donationButton")); }));
        testing::findChild<QPushButton>(preview, QStringLiteral("previewAdd"))->click();
        QVERIFY(waitFor([&] { return b.screen->rootNode()->children.size() == 1; }));
        QCOMPARE(b.messages().last(), QStringLiteral("Added \"Secret Sauce\" to scenario"));
        // The added node remembers which stored script it came from. The id is needed below to
        // delete that row behind the browser's back.
        const QString scriptId = b.screen->rootNode()->children.first()->originalScriptId.value_or(QString());
        QVERIFY(!scriptId.isEmpty());
        QVERIFY(waitFor([&] { return !b.screen->browserPanel(); }));

        // Like: at once on screen, and back with a message when the request fails.
        b.screen->toggleServerScriptBrowser();
        // Adding the script closed the earlier panel, so the old pointer must not be used any more
        // and the new panel has to be fetched.
        browser = b.screen->browserPanel();
        QVERIFY(waitFor([&] { return browser->filteredScripts().size() == 1; }));
        const CustomScriptModel script = browser->filteredScripts().first();
        // The count comes from the reloaded list and shows that adding the script to a scenario
        // was recorded as one use.
        QCOMPARE(script.usageCount, 1);
        // The task runs up to its first suspension at the call, so the new count must already be
        // visible before the await. After the await it must still be 1: the server's answer may
        // not count the same like twice.
        auto liking = browser->toggleLike(script);
        QCOMPARE(browser->filteredScripts().first().likesCount, 1);
        QVERIFY(browser->filteredScripts().first().isLikedByCurrentUser);
        await(std::move(liking));
        QCOMPARE(browser->filteredScripts().first().likesCount, 1);
        // Passes the entry as it is now and not the copy taken before the like, which still says
        // that it is not liked.
        auto unliking = browser->toggleLike(browser->filteredScripts().first());
        QCOMPARE(browser->filteredScripts().first().likesCount, 0);
        await(std::move(unliking));
        // Removes the row directly in the database, so the next like request fails while the
        // browser still lists the script. It also leaves the library empty for Ann's part, where
        // exactly one script is expected.
        harness->sql(QStringLiteral("delete from public.custom_scripts where id = $1::uuid"), {scriptId});
        auto failing = browser->toggleLike(browser->filteredScripts().first());
        // The like shows at once although its row is gone. Once the request has failed, the count
        // must return to 0 along with the message.
        QCOMPARE(browser->filteredScripts().first().likesCount, 1);
        await(std::move(failing));
        QCOMPARE(b.messages().last(), QStringLiteral("Failed to update like status"));
        QCOMPARE(browser->filteredScripts().first().likesCount, 0);

        // A deletes its own script after the confirmation.
        signInAs(ann);
        Screen a(*container);
        // No script name is entered, so the dialog starts from its fallback title, and the
        // deletion message below names "Custom Script". A failed QVERIFY in here leaves just the
        // lambda, not the whole test.
        auto save = [&] {
            a.screen->openCustomScriptPanel();
            CustomScriptEditPanel* p = a.screen->customScriptPanel();
            p->card(0)->findChild<QPlainTextEdit*>(QStringLiteral("cellEditor"))->setPlainText(QStringLiteral("print(1)"));
            auto task = p->saveToSupabase();
            ScriptSaveDialog* d = nullptr;
            QVERIFY(waitFor([&] { return (d = topLevel<ScriptSaveDialog>(QStringLiteral("scriptSaveDialog"))); }));
            d->save();
            await(std::move(task));
            a.screen->closeCustomScriptPanel();
        };
        save();
        a.screen->toggleServerScriptBrowser();
        browser = a.screen->browserPanel();
        QVERIFY(waitFor([&] { return browser->filteredScripts().size() == 1; }));
        // The deletion waits for its confirmation, so the task is kept and awaited after the
        // button has been clicked.
        auto deleting = browser->deleteScript(browser->filteredScripts().first());
        common::AppDialog* confirm = nullptr;
        QVERIFY(waitFor([&] { return (confirm = topLevel<common::AppDialog>(QStringLiteral("deleteScriptDialog"))); }));
        testing::findChild<QPushButton>(confirm, QStringLiteral("deleteConfirm"))->click();
        await(std::move(deleting));
        QCOMPARE(a.messages().last(), QStringLiteral("Script \"Custom Script\" deleted successfully"));
        QVERIFY(browser->filteredScripts().isEmpty());
        QVERIFY(testing::findChild<QWidget>(browser, QStringLiteral("scriptsEmpty"))->isVisible());
    }
};

// Supplies a main function with a QApplication, which the widgets need. The class with Q_OBJECT is
// defined in this source file, so its moc output has to be included after it.
QTEST_MAIN(ScenarioScreenTest)
#include "scenario_screen_test.moc"
