// The assistant drawer beside the cell editor of a real scenario screen: its
// interpreter session and virtual environment, the devserver with a signed-in
// user, and the model providers and the local chat backend as loopback fakes.
// The code actions of an answer, runs that wait for the user's press, package
// installs that ask, the room and its title, the modes, a reopened room, and
// the failures that end the wait for an answer.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/signed_in_user.h"
#include "features/automation/services/scenario_runner.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "features/automation/view_models/assistant/enhanced_chat_drawer_state.h"
#include "features/automation/views/cell_editor/assistant_drawer.h"
#include "features/automation/views/cell_editor/assistant_message_item.h"
#include "features/automation/views/cell_editor/cell_card.h"
#include "features/automation/views/cell_editor/custom_script_edit_panel.h"
#include "features/automation/views/new_scenario_screen.h"
#include "scenario_fixture.h"
#include "features/command/chat_road_fixture.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/command/views/chat/chat_message_input.h"
#include "features/command/views/chat/chat_room_list_dialog.h"
#include "features/command/views/chat/source_pills.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vantorel;
using namespace automation;
using namespace std::chrono_literals;
using assistant::EnhancedChatDrawerState;
using command::ChatEntry;
using testing::await;
using testing::waitFor;

// Opens the drawer over a chosen set of cells, scripts what the fake model will answer, sends a
// question and then checks the system lines, cell texts, stored messages and requests that follow.
// A test usually runs openWith(), world.router->setReply() and ask() in that order, because the
// reply has to be in place before the question goes out. The world, the window and the virtual
// environment are built once and shared by the tests, while init() resets only the fakes. Rooms,
// the signed-in user and an open drawer therefore carry over, and a test that changes them either
// puts them back or starts from a fresh panel.
Q_DECLARE_METATYPE(vantorel::automation::ExecutionResult)

namespace {

const QString fence = QStringLiteral("```");

// The closing fence gets a line of its own. Two blocks joined without a separator give six
// backticks in a row, and packagesInstallOnlyAfterThePress() expects both of those blocks to be
// found.
QString jsonBlock(const QString& body) { return fence + QStringLiteral("json\n") + body + QLatin1Char('\n') + fence; }

// The answer in stream pieces of 17 characters.
testing::ModelScript streamed(const QString& answer)
{
    // The default script's pieces are dropped first, so that the stream holds only this answer.
    testing::ModelScript script;
    script.pieces.clear();
    // An answer of 40 characters arrives as pieces of 17, 17 and 6. A cut can fall inside a fence
    // or a JSON key, so the drawer has to find its blocks in the joined text and not in single
    // pieces. An empty answer gives no pieces at all.
    for (qsizetype i = 0; i < answer.size(); i += 17)
        script.pieces << answer.mid(i, 17);
    return script;
}

// Space choices made without the dialog, for the mode table.
class ChosenSpaces : public command::ChatControlsUi {
public:
    QCoro::Task<> showRefusal(command::ChatRefusal) override { co_return; }
    // Answers at once with one made-up space, so toggling the space mode needs no press. The mode
    // test sends no question, and only checks that this id comes back from selectedSpaceIds().
    QCoro::Task<std::optional<QStringList>> chooseSpaces() override { co_return QStringList{QStringLiteral("space-1")}; }
    void showSnackBar(const QString&, int) override {}
};

} // namespace

// Members are destroyed in reverse order, so the temporary folder, declared first, outlives the
// world and the window that use it.
class AssistantDrawerTest : public QObject {
    Q_OBJECT

    QTemporaryDir data;
    testing::ChatRoadWorld world;
    std::unique_ptr<testing::ScenarioWindow> view;
    // Borrowed from view, so it dangles once cleanupTestCase() has reset the window.
    NewScenarioScreen* screen = nullptr;

    CustomScriptEditPanel* panel() { return screen->customScriptPanel(); }
    // Null while the panel is closed or its drawer is not open, which the tests use to see that a
    // drawer has gone.
    EnhancedChatDrawer* drawer() { return panel() ? panel()->chatDrawer() : nullptr; }
    // Needs an open drawer, as nothing is checked here. Call it anew instead of keeping the
    // reference across openDrawer(), which replaces the panel; the waiting lambdas do so on each
    // poll.
    EnhancedChatDrawerState& state() { return drawer()->state(); }
    // The index counts from 0, while the drawer's system lines count from 1: cell(0) is the one
    // they call "Cell 1".
    const CodeCell& cell(int index) { return *panel()->cells().at(index); }

    // A fresh panel with these cells and its drawer open and started.
    bool openWith(const QStringList& codes)
    {
        // The order matters: state() would go through a null drawer if openDrawer() had failed,
        // and the && stops before that.
        return openDrawer(codes) && waitFor([&] { return state().isInitialized(); }, 15000);
    }

    // Returns as soon as the drawer exists, without waiting for its start to succeed. The
    // signed-out case needs this, since isInitialized() would not become true there.
    bool openDrawer(const QStringList& codes)
    {
        // Closing first drops the cells and the drawer of the test before. It also brings back the
        // assistant button, which is hidden while a drawer is open.
        screen->closeCustomScriptPanel();
        screen->openCustomScriptPanel();
        // A new panel already has one cell, so the count starts at 1: three codes add two cells.
        for (int i = 1; i < codes.size(); ++i)
            panel()->addCell();
        // The text goes in through the editor widget, the way typing would reach the cell, and not
        // straight into the cell's data.
        for (int i = 0; i < codes.size(); ++i)
            panel()->card(i)->findChild<QPlainTextEdit*>(QStringLiteral("cellEditor"))->setPlainText(codes[i]);
        auto* open = panel()->findChild<QToolButton*>(QStringLiteral("aiAssistant"));
        if (!open || !open->isVisible())
            return false;
        open->click();
        return drawer() != nullptr;
    }

    // Types the question and sends it; waits until its answer is complete.
    bool ask(const QString& question)
    {
        // True only if the answer had begun by the time submit() returned and then ended within
        // the limit. A question that is refused fails here at once instead of waiting for the
        // timeout.
        drawer()->input()->setPlainText(question);
        drawer()->input()->submit();
        return state().isAnswering() && waitFor([&] { return !state().isAnswering(); }, 20000);
    }

    QStringList systemLines()
    {
        // Rebuilt from the room's messages at each call, in message order, so a wait can poll its
        // size to see new lines arrive.
        QStringList lines;
        for (const ChatEntry& entry : state().messages())
            if (entry.contains(EnhancedChatDrawerState::systemKey))
                lines << entry.text(EnhancedChatDrawerState::systemKey);
        return lines;
    }

    // The system lines have items too, so after an answer with actions this is the item of the
    // last action, with its buttons, and not the answer itself.
    AssistantMessageItem* lastItem() { return drawer()->items().isEmpty() ? nullptr : drawer()->items().last(); }

    QString lastAnswer()
    {
        // Searched from the end because system lines are added after the answer they belong to.
        // Gives a null string if the room has no answer.
        for (qsizetype i = state().messages().size() - 1; i >= 0; --i)
            if (state().messages()[i].contains(ChatEntry::ai))
                return state().messages()[i].text(ChatEntry::ai);
        return {};
    }

private slots:
    void initTestCase()
    {
        // QSignalSpy stores signal arguments as QVariant, so the type has to be registered before
        // a spy on executionResult is made.
        qRegisterMetaType<ExecutionResult>();
        // Both environment settings come before the world and the window start, because a child
        // process inherits the environment as it is when it is launched.
        testing::usePythonEnvironment(data);
        qputenv("VANTOREL_TABLERUN", TABLERUN_PATH);
        world.start();
        view = std::make_unique<testing::ScenarioWindow>(*world.container, QSize(1600, 900));
        screen = view->screen;
        // The virtual environment is made here once, so that the time it takes does not count
        // against the wait of the first test that runs a cell.
        await(VirtualEnvironmentManager::instance().getVirtualEnvironment());
        screen->runner().setCellPause(0ms);
    }

    void cleanupTestCase()
    {
        // The window goes first, because it was built on the container that belongs to the world.
        view.reset();
        world.stop();
    }

    // The drawer is not closed here, so modesExcludeEachOther() finds it still open from its
    // previous row.
    void init() { world.resetFakes(); }

    // Asked for a cell printing 2+2 and to run it: the blank cell is filled
    // and the run waits; nothing runs before "실행"; then the run's lines.
    // The answer shows and stores no JSON, and names the room.
    void runWaitsForThePress()
    {
        QVERIFY(openWith({QString()}));
        // 300 is both the width a new drawer starts with and the least that dragWidth() allows.
        QCOMPARE(panel()->chatDrawerWidth(), 300.0);
        QVERIFY(!panel()->findChild<QToolButton*>(QStringLiteral("aiAssistant"))->isVisible());
        const QString explanation = QStringLiteral("Here is a cell that prints the sum of two and two, then I run it for you.");
        // The reply holds three fenced blocks. The python one is plain text for the reader, and
        // the two JSON ones are acted on in order: the first fills the blank cell 0, so the second
        // can ask to run it.
        world.router->setReply(streamed(explanation + QStringLiteral("\n\n```python\nprint(2+2)\n```\n\n") +
                                        jsonBlock(QStringLiteral("{\n  \"action\": \"create_cell\",\n  \"code\": \"print(2+2)\",\n"
                                                                 "  \"description\": \"Adds two and two\"\n}")) +
                                        QStringLiteral("\n") + jsonBlock(QStringLiteral(R"j({"action": "execute_cell", "cell_index": 0})j"))));
        // The spy is made before the question, so a run that started too early would be counted.
        QSignalSpy runs(panel(), &CustomScriptEditPanel::executionResult);
        QVERIFY(ask(QStringLiteral("Make a cell that prints 2+2 and run it")));

        QCOMPARE(cell(0).code, QStringLiteral("print(2+2)"));
        QCOMPARE(systemLines(), (QStringList{QStringLiteral("✅ Added code to existing empty cell 1: Adds two and two"),
                                             QStringLiteral("⏸️ Cell 1 is ready to run")}));
        // The model was told of the one blank cell.
        const QJsonArray sent = world.router->requests().last().json().toObject().value(QStringLiteral("messages")).toArray();
        const QString system = sent.first().toObject().value(QStringLiteral("content")).toString();
        // The prompt was built before the answer filled the cell, hence one cell marked empty. It
        // numbers cells from 0, the same count that cell_index uses in the blocks.
        QVERIFY(system.contains(QStringLiteral("- Current Code Cells: 1\n")));
        QVERIFY(system.contains(QStringLiteral("Total Cells: 1\nCell 0: [EMPTY]\n")));
        // What the user reads and what is stored hold no action block.
        const QString shown = lastAnswer();
        QVERIFY(shown.startsWith(explanation));
        QVERIFY(!shown.contains(QStringLiteral("\"action\"")) && !shown.contains(QStringLiteral("```json")));
        const QString chatId = *state().currentChatRoomId();
        // The stored answer is the text as shown, with the blocks already taken out, so reading
        // the room back later brings no JSON.
        QCOMPARE(world.stored(chatId), (QStringList{QStringLiteral("Human: Make a cell that prints 2+2 and run it"),
                                                    QStringLiteral("AI: ") + shown}));
        // Nothing has run: a run would have begun the moment it was asked for.
        QVERIFY(!cell(0).isRunning);
        // The spy counts finished runs and isRunning covers one still under way, so it takes both
        // to show that nothing was started.
        QCOMPARE(runs.size(), 0);
        QCOMPARE(cell(0).output, std::nullopt);
        QVERIFY(!cell(0).executedAt);

        auto* run = testing::findChild<QPushButton>(lastItem(), QStringLiteral("runPending"));
        QVERIFY(run);
        QCOMPARE(run->text(), QStringLiteral("실행"));
        QVERIFY(testing::findChild<QPushButton>(lastItem(), QStringLiteral("skipPending")));
        run->click();
        // Two lines were there before the press, and the run adds one at its start and one at its
        // end, which makes four. Waiting for the count means the run is over before its output is
        // read.
        QVERIFY(waitFor([&] { return systemLines().size() == 4; }, 20000));
        QCOMPARE(systemLines().mid(2), (QStringList{QStringLiteral("▶️ Executing cell 1..."),
                                                    QStringLiteral("✅ Cell 1 executed successfully")}));
        QCOMPARE(cell(0).output, std::optional<QString>(QStringLiteral("4\n")));
        // A second press runs nothing more.
        QCOMPARE(runs.size(), 1);
        // The button goes away with the press, so the same run cannot be started twice.
        QVERIFY(!drawer()->findChild<QPushButton*>(QStringLiteral("runPending")));

        // The room was named from the first answer and is in the chat history's list.
        const QString title = explanation.left(40) + QStringLiteral("...");
        // The cut is at 40 characters and does not care about words: the title is "Here is a cell
        // that prints the sum of tw...".
        QCOMPARE(world.title(chatId), title);
        // The list catches up some time after the room is named, so it is polled. valueOrNull()
        // gives null when there is no value to read, which counts as not yet. The read value is
        // kept in a local because the pointer refers into it.
        QVERIFY(waitFor([&] {
            const auto rooms = world.container->read(command::llmChatRoomProvider);
            const QList<command::LlmChatModel>* list = rooms.valueOrNull();
            return list && std::any_of(list->cbegin(), list->cend(), [&](const command::LlmChatModel& room) {
                       return room.id == chatId && room.title == title;
                   });
        }));
        // The chat history dialog lists it under that title.
        testing::findChild<QToolButton>(drawer(), QStringLiteral("chatHistory"))->click();
        command::ChatRoomListDialog* history = nullptr;
        QVERIFY(waitFor([&] { return (history = view->window.findChild<command::ChatRoomListDialog*>()) != nullptr; }));
        QVERIFY(waitFor([&] { return testing::visibleLabelTexts(history, QStringLiteral("chatRoomTitle")).contains(title); }));
        history->reject();
        // Waits until the dialog object is really gone, since closing a dialog and deleting it
        // need not happen in the same step.
        QVERIFY(waitFor([&] { return !view->window.findChild<command::ChatRoomListDialog*>(); }));
        // A run the user starts in the editor is told in the drawer as well.
        panel()->card(0)->findChild<QPlainTextEdit*>(QStringLiteral("cellEditor"))->setPlainText(QStringLiteral("1/0"));
        // Dividing by zero raises an error in Python, and the run is started from the panel, not
        // from a button in the drawer.
        await(panel()->executeCell(0));
        QCOMPARE(systemLines().last(), QStringLiteral("❌ Cell 1 execution failed"));
    }

    // One block kind per row, on an editor with the given cells.
    void codeActions_data()
    {
        // Each row gives the cells before, the model's answer, the system lines expected, the
        // cells after, and the answer text left once the blocks are removed.
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("lines"); // a line ending in "*" is matched by its start
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("shown");
        // This line follows the error line of each block that could not be processed.
        const QString tip = QStringLiteral("💡 Tip: Please use proper JSON format with escaped quotes for multi-line code.");
        // Index 1 is the first blank cell and is reported as cell 2. The cell of two spaces after
        // it stays as it was.
        QTest::newRow("create into the first blank cell")
            << QStringList{QStringLiteral("x = 1"), QString(), QStringLiteral("  ")}
            << QStringLiteral("Done.\n") + jsonBlock(QStringLiteral(R"j({"action": "create_cell", "code": "y = 2", "description": "Y"})j"))
            << QStringList{QStringLiteral("✅ Added code to existing empty cell 2: Y")}
            << QStringList{QStringLiteral("x = 1"), QStringLiteral("y = 2"), QStringLiteral("  ")} << QStringLiteral("Done.");
        // With no blank cell the code goes into a new one at the end. Without a description the
        // line ends there, with no colon.
        QTest::newRow("create appended")
            << QStringList{QStringLiteral("x = 1")} << jsonBlock(QStringLiteral(R"j({"action": "create_cell", "code": "y = 2"})j"))
            << QStringList{QStringLiteral("✅ Created new code cell")} << QStringList{QStringLiteral("x = 1"), QStringLiteral("y = 2")}
            << QString();
        // The raw strings use the delimiter j because code such as good() puts a bracket right
        // before a quote, which would end a plain raw string.
        QTest::newRow("fix a cell")
            << QStringList{QStringLiteral("x = 1"), QStringLiteral("bad(")}
            << jsonBlock(QStringLiteral(R"j({"action": "fix_cell", "cell_index": 1, "code": "good()", "description": "Closed it"})j"))
            << QStringList{QStringLiteral("🔧 Fixed cell 2: Closed it")} << QStringList{QStringLiteral("x = 1"), QStringLiteral("good()")}
            << QString();
        QTest::newRow("fix outside the cells")
            << QStringList{QStringLiteral("a = 1")} << jsonBlock(QStringLiteral(R"j({"action": "fix_cell", "cell_index": 5, "code": "b"})j"))
            << QStringList{QStringLiteral("🔧 Fixed cell 6")} << QStringList{QStringLiteral("a = 1")} << QString();
        // A blank cell that exists is read as an empty python block. It is a missing index, as in
        // the next row, that gives the "not found" line.
        QTest::newRow("read a blank cell")
            << QStringList{QString()} << jsonBlock(QStringLiteral(R"j({"action": "read_cell", "cell_index": 0})j"))
            << QStringList{QStringLiteral("📖 Cell 1 content:\n```python\n\n```")} << QStringList{QString()} << QString();
        QTest::newRow("read a missing cell")
            << QStringList{QStringLiteral("a = 1")} << jsonBlock(QStringLiteral(R"j({"action": "read_cell", "cell_index": 3})j"))
            << QStringList{QStringLiteral("❌ Cell 4 not found or is empty")} << QStringList{QStringLiteral("a = 1")} << QString();
        // The index "0" is refused and not converted to a number. The failed block does not stop
        // the one after it, so three lines are expected: the error, the tip and the content of the
        // cell.
        QTest::newRow("index as text, then a good block")
            << QStringList{QStringLiteral("a = 1")}
            << jsonBlock(QStringLiteral(R"j({"action": "read_cell", "cell_index": "0"})j")) + QStringLiteral("\n") +
                   jsonBlock(QStringLiteral(R"j({"action": "read_cell", "cell_index": 0})j"))
            << QStringList{QStringLiteral("❌ Error processing code action: *"), tip, QStringLiteral("📖 Cell 1 content:\n```python\na = 1\n```")}
            << QStringList{QStringLiteral("a = 1")} << QString();
        // 0.5 is not rounded to cell 0: the block is refused and the cell keeps its text.
        QTest::newRow("index as fraction")
            << QStringList{QStringLiteral("a = 1")} << jsonBlock(QStringLiteral(R"j({"action": "fix_cell", "cell_index": 0.5, "code": "b"})j"))
            << QStringList{QStringLiteral("❌ Error processing code action: *"), tip} << QStringList{QStringLiteral("a = 1")} << QString();
        // Python's triple quotes are not valid JSON, yet a model may write them; the drawer
        // accepts them and the cell receives print('hi').
        QTest::newRow("triple quotes on one line")
            << QStringList{QString()} << jsonBlock(QStringLiteral(R"j({"action": "create_cell", "code": """print('hi')"""})j"))
            << QStringList{QStringLiteral("✅ Added code to existing empty cell 1")} << QStringList{QStringLiteral("print('hi')")} << QString();
        // The line break and the four spaces after it become a single space, so the cell receives
        // one line.
        QTest::newRow("triple quotes over lines")
            << QStringList{QString()}
            << jsonBlock(QStringLiteral("{\"action\": \"create_cell\", \"code\": \"\"\"def f():\n    return 1\"\"\"}"))
            << QStringList{QStringLiteral("✅ Added code to existing empty cell 1")} << QStringList{QStringLiteral("def f(): return 1")}
            << QString();
        // Without a closing fence there is no complete block, so no line is added, the cell stays
        // blank and the reader sees the text whole.
        QTest::newRow("an unclosed fence is neither acted on nor removed")
            << QStringList{QString()} << QStringLiteral("Soon.\n```json\n{\"action\": \"create_cell\", \"code\": \"z = 1\"}")
            << QStringList() << QStringList{QString()} << QStringLiteral("Soon.\n```json\n{\"action\": \"create_cell\", \"code\": \"z = 1\"}");
        // The line holding only two spaces counts as blank too, so the whole run shrinks to one
        // empty line between the sentences.
        QTest::newRow("runs of blank lines collapse")
            << QStringList{QString()} << QStringLiteral("First.\n\n\n\n  \nSecond.") << QStringList() << QStringList{QString()}
            << QStringLiteral("First.\n\nSecond.");
        // The code belongs to no cell, so the waiting line quotes it and the editor stays
        // unchanged.
        QTest::newRow("loose code waits as well")
            << QStringList{QString()} << jsonBlock(QStringLiteral(R"j({"action": "execute_code", "code": "print(7)"})j"))
            << QStringList{QStringLiteral("⏸️ Code ready to run:\n```python\nprint(7)\n```")} << QStringList{QString()} << QString();
    }

    void codeActions()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, answer);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, after);
        QFETCH(QString, shown);
        QVERIFY(openWith(cells));
        world.router->setReply(streamed(answer));
        QSignalSpy runs(panel(), &CustomScriptEditPanel::executionResult);
        QVERIFY(ask(QStringLiteral("Do it")));
        const QStringList got = systemLines();
        // A failed QCOMPARE leaves the function, so after this check the loop can index both lists
        // by the same i.
        QCOMPARE(got.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The star is cut off before comparing, because the rest of such a line is the
            // parser's own wording.
            if (lines[i].endsWith(QLatin1Char('*')))
                QVERIFY2(got[i].startsWith(lines[i].chopped(1)), qPrintable(got[i]));
            else
                QCOMPARE(got[i], lines[i]);
        }
        QCOMPARE(panel()->getCurrentCells(), after);
        // Qt treats a null and an empty string as equal, so a row made only of blocks passes
        // whether its answer is empty or absent.
        QCOMPARE(lastAnswer(), shown.isEmpty() ? QString() : shown);
        QVERIFY(!state().isProcessingCodeActions());
        QVERIFY(state().isResponseComplete());
        // No row presses a button, so none may run anything, not even the one that asks for loose
        // code.
        QCOMPARE(runs.size(), 0);
    }

    // A pip block lists its packages with "설치"; only the press starts the
    // install, which asks first. Skipping runs nothing; closing the drawer
    // drops what was not pressed.
    void packagesInstallOnlyAfterThePress()
    {
        QVERIFY(openWith({QString()}));
        // Both blocks have the same action. The code decides: a pip install becomes a package line
        // with its own button text, anything else becomes code ready to run.
        world.router->setReply(streamed(jsonBlock(QStringLiteral(R"j({"action": "execute_code", "code": "pip install vantorel_absent_pkg"})j")) +
                                        jsonBlock(QStringLiteral(R"j({"action": "execute_code", "code": "print(1)"})j"))));
        QSignalSpy runs(panel(), &CustomScriptEditPanel::executionResult);
        QVERIFY(ask(QStringLiteral("Install it")));
        QCOMPARE(systemLines(), (QStringList{QStringLiteral("📦 Packages to install: vantorel_absent_pkg"),
                                             QStringLiteral("⏸️ Code ready to run:\n```python\nprint(1)\n```")}));
        const QList<QPushButton*> buttons = drawer()->findChildren<QPushButton*>(QStringLiteral("runPending"));
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), QStringLiteral("설치"));
        QVERIFY(!screen->findChild<QWidget*>(QStringLiteral("packageInstallDialog")));

        // The second is skipped: it never runs.
        drawer()->items().last()->findChild<QPushButton*>(QStringLiteral("skipPending"))->click();
        // Skipping swaps the buttons for a status label and adds no message, so the item of the
        // first block is still the last but one in the next step.
        QCOMPARE(testing::findChild<QLabel>(drawer()->items().last(), QStringLiteral("pendingStatus"))->text(), QStringLiteral("건너뜀"));

        drawer()->items().at(drawer()->items().size() - 2)->findChild<QPushButton*>(QStringLiteral("runPending"))->click();
        QWidget* confirm = nullptr;
        QVERIFY(waitFor([&] { return (confirm = screen->window()->findChild<QWidget*>(QStringLiteral("packageInstallDialog"))) != nullptr; }));
        // Cancelling keeps the test from installing anything, so the package does not have to
        // exist.
        testing::findChild<QPushButton>(confirm, QStringLiteral("packageInstallCancel"))->click();
        // Two lines from the answer and three from the press: the start, the failure and the
        // reason.
        QVERIFY(waitFor([&] { return systemLines().size() == 5; }, 10000));
        QCOMPARE(systemLines().mid(2), (QStringList{QStringLiteral("📦 Installing packages..."),
                                                    QStringLiteral("❌ Direct execution failed"),
                                                    QStringLiteral("📤 Execution result: Error: Installation cancelled by user.")}));
        // The cancelled install still reports one result, which carries the error text. The
        // skipped block adds none.
        QCOMPARE(runs.size(), 1);

        // A run left waiting goes with the drawer.
        world.router->setReply(streamed(jsonBlock(QStringLiteral(R"j({"action": "execute_cell", "cell_index": 0})j"))));
        QVERIFY(ask(QStringLiteral("Run it")));
        QVERIFY(drawer()->findChild<QPushButton*>(QStringLiteral("runPending")));
        testing::findChild<QToolButton>(drawer(), QStringLiteral("closeAssistant"))->click();
        // The drawer goes some time after the click, so it is polled. The waiting run goes with
        // it, and the count of results below stays at 1.
        QVERIFY(waitFor([&] { return !drawer(); }));
        QVERIFY(panel()->findChild<QToolButton*>(QStringLiteral("aiAssistant"))->isVisible());
        QVERIFY(!cell(0).isRunning);
        QCOMPARE(runs.size(), 1);
    }

    // The modes exclude each other under every model; "instant" keeps the
    // web button active and untappable; another model turns web mode on.
    void modesExcludeEachOther_data()
    {
        QTest::addColumn<QString>("label");
        for (const QString& label : common::ai::LLMModelService::labels())
            QTest::newRow(qPrintable(label)) << label;
    }

    void modesExcludeEachOther()
    {
        QFETCH(QString, label);
        // The rows share one drawer, and only the first has to open it if no earlier test left
        // one.
        if (!drawer())
            QVERIFY(openWith({QString()}));
        ChosenSpaces spaces;
        // These controls work on the drawer's own state but take their answers from ChosenSpaces.
        // It is declared first because the controls keep using it.
        command::ChatControls controls(command::ChatControlsPolicy::drawer(), state(), spaces);
        await(controls.changeModel(label));
        // The default label is the "instant" model. With it web mode is off while the web button
        // still counts as active, so the two are checked apart.
        const bool instant = label == common::ai::LLMModelService::defaultLabel;
        QCOMPARE(state().selectedModel(), label);
        QCOMPARE(state().isWebSearchMode(), !instant);
        QCOMPARE(controls.webButtonActive(), true);
        QCOMPARE(controls.webButtonTappable(), !instant);

        await(controls.toggleNoteSearchMode());
        QCOMPARE((QList<bool>{state().isWebSearchMode(), state().isNoteSearchMode(), state().isSpaceSearchMode()}),
                 (QList<bool>{false, true, false}));
        // The scope choice belongs to the note search alone: it shows here and is hidden again
        // once the space mode takes over.
        QVERIFY(testing::findChild<QWidget>(drawer(), QStringLiteral("drawerScope"))->isVisible());
        QCOMPARE(command::ChatControls::scopeLabel(command::ChatControlsPolicy::drawer(), false), QStringLiteral("내것만"));
        await(controls.toggleSpaceSearchMode());
        QCOMPARE((QList<bool>{state().isWebSearchMode(), state().isNoteSearchMode(), state().isSpaceSearchMode()}),
                 (QList<bool>{false, false, true}));
        QCOMPARE(state().selectedSpaceIds(), QStringList{QStringLiteral("space-1")});
        QVERIFY(!testing::findChild<QWidget>(drawer(), QStringLiteral("drawerScope"))->isVisible());
        // Under the instant model the web button cannot be tapped, so there is no switch back to
        // web mode to check.
        if (!instant) {
            await(controls.toggleWebSearchMode());
            QCOMPARE((QList<bool>{state().isWebSearchMode(), state().isNoteSearchMode(), state().isSpaceSearchMode()}),
                     (QList<bool>{true, false, false}));
        }
        // Leaves an empty chat and the default model behind for the next row, which uses the same
        // drawer.
        await(controls.startNewChat());
        await(controls.changeModel(common::ai::LLMModelService::defaultLabel));
    }

    // A reopened room shows its messages as text only, without pills, and
    // feeds the memory; its next exchange keeps the room's title.
    void reopenedRoomShowsTextOnly()
    {
        QVERIFY(openWith({QString()}));
        const QString chatId = world.harness->sql(QStringLiteral("insert into public.llm_chats (user_id, title) values ($1::uuid, 'Old') returning id"),
                                                  {world.ann.id})
                                   .text(0, 0);
        // The two messages are dated two minutes and one minute back, so the question sorts before
        // its answer by time.
        world.harness->sql(QStringLiteral("insert into public.llm_chat_messages (chat_id, user_id, role, content, created_at) values "
                                          "($1::uuid, $2::uuid, 'Human', 'What is pandas?', now() - interval '2 minutes')"),
                           {chatId, world.ann.id});
        // The answer is stored with a link and a note, so the missing pills below show that a
        // reopened room leaves them out, and not that there was nothing to show.
        world.harness->sql(QStringLiteral("insert into public.llm_chat_messages (chat_id, user_id, role, content, referenced_urls, "
                                          "referenced_notes, created_at) values ($1::uuid, $2::uuid, 'AI', 'A data library.', "
                                          "'[{\"title\": \"Docs\", \"url\": \"https://pandas.example/\", \"snippet\": \"\"}]'::jsonb, "
                                          "'[{\"id\": \"n1\", \"title\": \"Note\"}]'::jsonb, now() - interval '1 minute')"),
                           {chatId, world.ann.id});
        await(drawer()->controls().selectExistingChatRoom(chatId));
        QCOMPARE(state().messages(), (QList<ChatEntry>{ChatEntry::question(QStringLiteral("What is pandas?")),
                                                      ChatEntry::answer(QStringLiteral("A data library."))}));
        QVERIFY(state().hasChatRoom());
        QVERIFY(!drawer()->findChild<command::SourcePillRow*>());
        // One entry for the question and one for the answer, which the model then hears again in
        // the next request.
        QCOMPARE(state().memory()->history().size(), 2);

        world.router->setReply(streamed(QStringLiteral("It reads CSV files.")));
        QVERIFY(ask(QStringLiteral("And CSV?")));
        // Only a new room is named from its first answer; this one had a title already.
        QCOMPARE(world.title(chatId), QStringLiteral("Old"));
        QCOMPARE(world.stored(chatId).size(), 4);
        // The model heard the replayed exchange.
        const QJsonArray sent = world.router->requests().last().json().toObject().value(QStringLiteral("messages")).toArray();
        // Index 0 is the system prompt, so the replayed question comes at index 1, ahead of the
        // new one.
        QCOMPARE(sent.at(1).toObject().value(QStringLiteral("content")).toString(), QStringLiteral("What is pandas?"));
    }

    // Every failure ends the wait: a failed answer stream, a web error event,
    // a room that cannot be made, a start without a signed-in user.
    void failuresEndTheWait()
    {
        QVERIFY(openWith({QString()}));
        testing::ModelScript failing;
        failing.failStatus = 500;
        world.router->setReply(failing);
        QVERIFY(ask(QStringLiteral("Hello")));
        // The stream fails, but the wait still ends with a fixed text as the answer, and the user
        // can send again.
        QCOMPARE(lastAnswer(), EnhancedChatDrawerState::failedAnswer);
        QVERIFY(state().isResponseComplete() && state().canSend());
        QVERIFY(testing::findChild<QToolButton>(lastItem(), QStringLiteral("copyAnswer")));

        // A mind map whose model has no key says so in red; its button is back.
        await(drawer()->controls().changeModel(QStringLiteral("Claude-4-sonnet")));
        // Cleared so that the wait below sees only messages from the mind map.
        view->window.shown.clear();
        testing::findChild<QToolButton>(lastItem(), QStringLiteral("mindMap"))->click();
        // Both conditions are needed: the message tells why it failed, and the flag tells that the
        // drawer has finished, which is when the button may be expected back.
        QVERIFY(waitFor([&] { return !view->window.shown.isEmpty() && !state().isGeneratingMindMap(); }));
        QCOMPARE(view->window.shown.last().message, QStringLiteral("마인드맵 생성 오류: Exception: Anthropic API Key is missing"));
        QCOMPARE(view->window.shown.last().color, common::SnackBarColor::red);
        QVERIFY(testing::findChild<QToolButton>(lastItem(), QStringLiteral("mindMap")));

        // The web road under another model: an error event completes the answer and stores nothing.
        await(drawer()->controls().changeModel(testing::kOpenAiLabel));
        // Picking a model other than the default turned web mode on, and that sends the next
        // question to the chat backend instead of the model router.
        QVERIFY(state().isWebSearchMode());
        // The room exists although its first answer failed, so the optional holds a value.
        const QString chatId = *state().currentChatRoomId();
        const int stored = int(world.stored(chatId).size());
        // Some text arrives before the error. The error replaces it, so the answer reads "Error:
        // boom" and "Par" is gone.
        world.backend->setReply({.body = testing::FakeChatBackend::textEvent(QStringLiteral("Par")) +
                                         testing::FakeChatBackend::event({{"type", "error"}, {"data", "boom"}})});
        QVERIFY(ask(QStringLiteral("Search")));
        QCOMPARE(lastAnswer(), QStringLiteral("Error: boom"));
        QVERIFY(state().isResponseComplete() && state().canSend());
        QCOMPARE(world.stored(chatId).size(), stored);
        QVERIFY(std::any_of(view->window.shown.cbegin(), view->window.shown.cend(),
                            [](const auto& shown) { return shown.message == QStringLiteral("Error: boom"); }));

        // No room can be made: the answer says so and nothing is stored; the next question makes the room.
        await(drawer()->controls().startNewChat());
        // Back to the default model, which turns web mode off, so the next questions go to the
        // router again.
        await(drawer()->controls().changeModel(common::ai::LLMModelService::defaultLabel));
        // Makes the database refuse each new room while the rooms already there stay usable.
        world.harness->sql(QStringLiteral("create function public.refuse_rooms() returns trigger language plpgsql as "
                                          "$$ begin raise exception 'rooms are closed'; end $$"));
        world.harness->sql(QStringLiteral("create trigger refuse_rooms before insert on public.llm_chats for each row "
                                          "execute function public.refuse_rooms()"));
        QVERIFY(ask(QStringLiteral("Anyone?")));
        QCOMPARE(lastAnswer(), EnhancedChatDrawerState::failedAnswer);
        // The missing room tells this case from the failed stream above, which ended with the same
        // answer text but had a room.
        QVERIFY(!state().hasChatRoom() && state().isResponseComplete() && state().canSend());
        // Removing the trigger is enough, since nothing else calls its function.
        world.harness->sql(QStringLiteral("drop trigger refuse_rooms on public.llm_chats"));
        world.router->setReply(streamed(QStringLiteral("Here now.")));
        QVERIFY(ask(QStringLiteral("Anyone now?")));
        QVERIFY(state().hasChatRoom());
        // Only the second exchange is stored; the question that found no room is not added
        // afterwards.
        QCOMPARE(world.stored(*state().currentChatRoomId()),
                 (QStringList{QStringLiteral("Human: Anyone now?"), QStringLiteral("AI: Here now.")}));

        // Without a signed-in user the start shows why, with "다시 시도".
        await(testing::appClient().auth().signOut());
        // The sign-out reaches the container a little later, and a drawer opened before that could
        // still start with the old user.
        QVERIFY(waitFor([&] { return world.container->read(common::signedInUserIdProvider).isEmpty(); }));
        QVERIFY(openDrawer({QString()}));
        QVERIFY(waitFor([&] { return state().initializationError().has_value(); }));
        QCOMPARE(testing::findChild<QLabel>(drawer(), QStringLiteral("drawerStartFailure"))->text(), QStringLiteral("User is not logged in"));
        // Signing in again lets the retry succeed and also restores the session for the tests that
        // follow.
        await(testing::appClient().auth().signInWithPassword(world.ann.email, Secret(testing::kRoadPassword)));
        QVERIFY(waitFor([&] { return !world.container->read(common::signedInUserIdProvider).isEmpty(); }));
        testing::findChild<QPushButton>(drawer(), QStringLiteral("drawerRetry"))->click();
        QVERIFY(waitFor([&] { return state().isInitialized(); }, 15000));
    }

    // The grip keeps the drawer between 300 and its window's share.
    void drawerWidth_data()
    {
        // Dragging left is negative and widens the drawer. Starting from 300, a drag of -200 asks
        // for 500 and gets 350 in a window of 1000, while -500 asks for 800 and gets 450 in one of
        // 1100; both caps fit the window less 650. In a window of 700 the minimum of 300 wins over
        // the cap.
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("width");
        QTest::newRow("1000: at most 350") << 1000.0 << -200.0 << 350.0;
        QTest::newRow("1100: at most 450") << 1100.0 << -500.0 << 450.0;
        QTest::newRow("never below 300") << 1600.0 << 100.0 << 300.0;
        QTest::newRow("narrow window keeps 300") << 700.0 << -100.0 << 300.0;
        QTest::newRow("in between") << 1600.0 << -50.0 << 350.0;
    }

    void drawerWidth()
    {
        QFETCH(double, window);
        QFETCH(double, dx);
        QFETCH(double, width);
        QCOMPARE(AssistantDrawerHandle::dragWidth(300, dx, window), width);
    }

    // The drawer beside the cells with a run waiting, for looking at.
    void screenshotWithPendingRun()
    {
        if (testing::screenshotFolder().isEmpty())
            QSKIP("no screenshot folder");
        QVERIFY(openWith({QStringLiteral("import pandas as pd")}));
        // The only cell has code in it, so the first block appends a new one at index 1, and the
        // second block can then name that index.
        world.router->setReply(streamed(QStringLiteral("I'll add a cell that prints **2 + 2** and run it:\n\n```python\nprint(2 + 2)\n```\n\n") +
                                        jsonBlock(QStringLiteral(R"j({"action": "create_cell", "code": "print(2 + 2)", "description": "Adds two numbers"})j")) +
                                        jsonBlock(QStringLiteral(R"j({"action": "execute_cell", "cell_index": 1})j"))));
        view->window.resize(testing::shotWindowSize());
        QVERIFY(ask(QStringLiteral("Make a cell that prints 2+2 and run it")));
        // Gives the layout and painting time to settle before the picture is taken.
        QTest::qWait(400);
        testing::saveScreenshot(&view->window, QStringLiteral("assistant_drawer_pending_run"));
        // Under a display server, the screen itself as well.
        if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
            view->window.raise();
            view->window.activateWindow();
            QTest::qWait(800);
            // import is ImageMagick's capture tool, and root stands for the whole screen, which is
            // why the window was raised first. The exit code is not looked at, so a machine
            // without the tool still passes.
            QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                         testing::screenshotFolder() + QStringLiteral("/assistant_drawer_screen.png")});
        }
    }
};

// The test creates widgets, so it needs the full application object that QTEST_MAIN sets up. The
// include after it is required because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(AssistantDrawerTest)
#include "assistant_drawer_test.moc"
