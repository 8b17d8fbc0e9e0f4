// The cell editor over the scenario screen's real interpreter session and
// virtual environment: inline cells sharing the scenario's variables,
// package commands, detached runs streaming their output, stopping them,
// closing the panel, reordering, Run All, Restart, the result events, and
// Save and Update into the scenario. Signed in through the devserver.

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "core/state/provider_container.h"
#include "features/automation/services/py_installer_service.h"
#include "features/automation/services/python_session.h"
#include "features/automation/services/scenario_python.h"
#include "features/automation/services/scenario_runner.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "features/automation/views/cell_editor/cell_card.h"
#include "features/automation/views/cell_editor/code_cell_output.h"
#include "features/automation/views/cell_editor/custom_script_edit_panel.h"
#include "features/automation/views/cell_editor/python_highlighter.h"
#include "features/automation/views/new_scenario_screen.h"
#include "scenario_fixture.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>

using namespace vantorel;
using namespace automation;
using namespace std::chrono_literals;
using testing::await;
using testing::waitFor;

// Lets QSignalSpy keep the signal's argument in a QVariant and value<ExecutionResult>() take it
// out again. The macro has to stand at global scope, before the first such use.
Q_DECLARE_METATYPE(vantorel::automation::ExecutionResult)

class CellEditorTest : public QObject {
    Q_OBJECT

    QTemporaryDir data;
    // Members are destroyed in reverse order, so the harness outlives the container and the view,
    // and the temporary directory outlives them all.
    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::AppContainer> container;
    std::unique_ptr<testing::ScenarioWindow> view;
    // Borrowed from view, so it must not be used once view has been reset.
    NewScenarioScreen* screen = nullptr;

    // Asked of the screen each time, because closing and opening replaces the panel. It is null
    // while no panel is open, which the save test waits for.
    CustomScriptEditPanel* panel() { return screen->customScriptPanel(); }
    // Goes through the editor widget as typing would, so the panel learns of the code by its own
    // path. The index must belong to an existing card.
    void setCode(int index, const QString& code)
    {
        panel()->card(index)->findChild<QPlainTextEdit*>(QStringLiteral("cellEditor"))->setPlainText(code);
    }
    // Refers to the panel's own cell, so a later read sees new output. Do not keep the reference
    // across closing the panel or removing the cell.
    const CodeCell& cell(int index) { return *panel()->cells().at(index); }
    QString lastMessage() const { return view->lastMessage(); }
    // A fresh panel for a new script with these cells.
    void openWith(const QStringList& codes)
    {
        // Drops whatever panel the previous test left open, along with its cells and last error.
        // The Python session is not touched and keeps its variables.
        screen->closeCustomScriptPanel();
        screen->openCustomScriptPanel();
        // A new panel already has one cell, so adding starts at 1: for three codes addCell runs
        // twice.
        for (int i = 1; i < codes.size(); ++i)
            panel()->addCell();
        for (int i = 0; i < codes.size(); ++i)
            setCode(i, codes[i]);
        // The pause belongs to the panel and has to be set again on every new one.
        panel()->setRunAllPause(0ms);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<ExecutionResult>();
        // The Python environment and the environment variable below are set before the screen
        // exists, so whatever reads them later finds the test's values.
        testing::usePythonEnvironment(data);
        qputenv("VANTOREL_TABLERUN", TABLERUN_PATH);
        harness = std::make_unique<testing::BackendHarness>();
        const testing::TestUser ann = harness->createUser(QStringLiteral("ann@example.com"), testing::userPassword);
        // On failure QVERIFY leaves the function, and Qt Test then runs none of the test slots, so
        // they never meet a null screen.
        QVERIFY(testing::connectApp(*harness));
        testing::signInApp(ann);
        container = std::make_unique<testing::AppContainer>();
        view = std::make_unique<testing::ScenarioWindow>(*container, QSize(1600, 900));
        screen = view->screen;
        // Making the environment can take long. Waiting for it here keeps that time out of the
        // timeouts in the tests.
        await(VirtualEnvironmentManager::instance().getVirtualEnvironment());
        screen->runner().setCellPause(0ms);
    }

    void cleanupTestCase()
    {
        // The window was built on the container, so it goes first, and the app is disconnected
        // only when neither is left.
        view.reset();
        container.reset();
        testing::disconnectApp();
    }

    // "Make Custom Script" gives one empty Inline cell; the badge follows
    // the screen's session; an inline cell sees what the scenario's last run set.
    void inlineCellSharesTheScenarioSession()
    {
        ScriptNode::Options options;
        options.isCustomScript = true;
        options.customScriptCells = {QStringLiteral("shared_value = 41")};
        auto node = std::make_shared<ScriptNode>(QStringLiteral("setter"), QStringLiteral("setter"), options);
        screen->addServerScriptToScenario(node);
        // Running the scenario puts shared_value into the session. The cell below can only know
        // the name if the panel uses that same session.
        await(screen->runner().executeScripts(screen->rootNode()));
        QVERIFY(screen->python().session().isActive());

        screen->openCustomScriptPanel();
        QCOMPARE(panel()->cells().size(), 1);
        QCOMPARE(cell(0).executionMode, PythonExecutionMode::Inline);
        QCOMPARE(cell(0).code, QString());
        // The badge is waited for rather than read at once, since it need not have caught up with
        // the session when the panel opens.
        QVERIFY(waitFor([&] { return testing::findChild<QLabel>(panel(), QStringLiteral("sessionBadge"))->text() ==
                                      QStringLiteral("Active"); }));
        setCode(0, QStringLiteral("print(shared_value + 1)"));
        QSignalSpy results(panel(), &CustomScriptEditPanel::executionResult);
        await(panel()->executeCell(0));
        // 41 from the scenario plus 1. An inline cell keeps the line break that print adds.
        QCOMPARE(cell(0).output, std::optional<QString>(QStringLiteral("42\n")));
        QCOMPARE(cell(0).error, std::nullopt);
        QVERIFY(cell(0).executedAt);
        // Titles count from 1 while the cell index in the event below counts from 0.
        QCOMPARE(panel()->card(0)->output()->titleText(), QStringLiteral("Cell 1 Output"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0][0].value<ExecutionResult>().cellIndex, 0);
    }

    // What each kind of cell ends with, and the event it sends.
    void cellRuns_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("output");
        // An empty string stands for no error.
        QTest::addColumn<QString>("error");
        QTest::newRow("no output") << QStringLiteral("y = 2") << QStringLiteral("(실행 완료 - 출력 없음)") << QString();
        // The code begins with the letters pip without being a pip command, so a plain prefix
        // check would send it the wrong way.
        QTest::newRow("pipeline is Python") << QStringLiteral("pipeline = 1") << QStringLiteral("(실행 완료 - 출력 없음)")
                                            << QString();
        // The message after "Error: " is the exception's text without its class name.
        QTest::newRow("error") << QStringLiteral("1 / 0") << QString() << QStringLiteral("Error: division by zero");
        QTest::newRow("pip without packages") << QStringLiteral("!pip install") << QString()
                                              << QStringLiteral("Invalid pip command format");
        // What the process wrote to stderr becomes the error, with the exit code on a line of its
        // own. Since stdout stayed empty, the output still says that there was none.
        QTest::newRow("detached stderr and exit 2")
            << QStringLiteral("import sys\nsys.stderr.write('bad thing')\nsys.exit(2)")
            << QStringLiteral("(실행 완료 - 출력 없음)") << QStringLiteral("bad thing\n[exit code 2]");
        // The test sets no mode for this row: the word tkinter, though only in a comment, is
        // enough to make the run detached. With nothing on stderr the error names the exit code
        // instead.
        QTest::newRow("detached exit 1 silent") << QStringLiteral("# tkinter\nimport sys\nsys.exit(1)")
                                                << QStringLiteral("(실행 완료 - 출력 없음)")
                                                << QStringLiteral("Process exited with code 1");
        // A detached run gives "word" without the line break of print, where an inline cell would
        // keep it.
        QTest::newRow("detached word") << QStringLiteral("# tkinter\nprint('word')") << QStringLiteral("word") << QString();
    }

    void cellRuns()
    {
        QFETCH(QString, code);
        QFETCH(QString, output);
        QFETCH(QString, error);
        openWith({code});
        // Only the exit 2 row starts this way. The tkinter rows start with a comment and leave the
        // choice of mode to the panel.
        if (code.startsWith(QStringLiteral("import sys")))
            panel()->cells().at(0)->executionMode = PythonExecutionMode::Subprocess;
        QSignalSpy results(panel(), &CustomScriptEditPanel::executionResult);
        await(panel()->executeCell(0));
        // For a detached cell executeCell finishes once the process has started, so the end of the
        // run has to be awaited separately.
        QVERIFY(waitFor([&] { return !cell(0).isRunning; }, 20000));
        // value_or makes an unset output equal to an empty one, so the rows do not tell the two
        // apart.
        QCOMPARE(cell(0).output.value_or(QString()), output);
        QCOMPARE(cell(0).error.value_or(QString()), error);
        QCOMPARE(results.size(), 1);
        const ExecutionResult event = results[0][0].value<ExecutionResult>();
        QCOMPARE(event.cellIndex, 0);
        // The event must carry the same error as the cell, and a failure must also become the
        // panel's last error.
        QCOMPARE(event.error.value_or(QString()), error);
        if (!error.isEmpty())
            QCOMPARE(panel()->lastError(), std::optional<QString>(error));
    }

    // A detached cell printing a word a second streams it; stopping shows
    // "Stopping process..." and then "Execution cancelled by user.".
    void detachedRunStreamsAndStops()
    {
        // Python buffers its output when it does not write to a terminal, so without flush the
        // ticks would arrive late. Sixty rounds of a second outlast the two waits below, so the
        // process cannot end by itself first.
        openWith({QStringLiteral("import time\nfor i in range(60):\n    print('tick', i, flush=True)\n    time.sleep(1)")});
        panel()->cells().at(0)->executionMode = PythonExecutionMode::Subprocess;
        await(panel()->executeCell(0));
        // The await above is over and the cell still runs: the future covers the start and not the
        // whole run.
        QVERIFY(cell(0).isRunning);
        QVERIFY(waitFor([&] { return cell(0).output.value_or(QString()).contains(QStringLiteral("tick 0")); }, 20000));
        // Still running after the first tick, so the text came while the process was alive and not
        // in one piece at its end.
        QVERIFY(cell(0).isRunning);
        QVERIFY(waitFor([&] { return cell(0).output.value_or(QString()).contains(QStringLiteral("tick 1")); }, 20000));
        auto* stop = testing::findChild<QToolButton>(panel()->card(0), QStringLiteral("stopDetached"));
        QVERIFY(stop->isVisible());
        stop->click();
        // Read straight after the click, without running the event loop, so the interim text has
        // to be set by the click itself.
        QCOMPARE(cell(0).error, std::optional<QString>(QStringLiteral("Stopping process...")));
        QVERIFY(waitFor([&] { return !cell(0).isRunning; }, 10000));
        QCOMPARE(cell(0).error, std::optional<QString>(QStringLiteral("Execution cancelled by user.")));
        // Stopping replaces the error text but keeps what had been printed.
        QVERIFY(cell(0).output.value_or(QString()).startsWith(QStringLiteral("tick 0")));
        // By the time the cell stops running its temporary directory must be gone. The pattern
        // covers the whole temp directory, so one left by another run fails this line as well.
        QVERIFY(QDir(QDir::tempPath()).entryList({QStringLiteral("vantorel_cell_*")}, QDir::Dirs).isEmpty());
    }

    // Closing the panel ends its detached processes.
    void closingThePanelKillsItsProcesses()
    {
        const QString pidFile = data.filePath(QStringLiteral("pid.txt"));
        // The cell reports its own process id and then sleeps for 120 seconds, far beyond the 10
        // second wait below, so only being killed can end it in time.
        openWith({QStringLiteral("import os, time\nopen(%1, 'w').write(str(os.getpid()))\ntime.sleep(120)")
                      .arg(QStringLiteral("'") + pidFile + QStringLiteral("'"))});
        panel()->cells().at(0)->executionMode = PythonExecutionMode::Subprocess;
        await(panel()->executeCell(0));
        // Waits for content and not just for the file, because open creates it empty before the id
        // is written.
        QVERIFY(waitFor([&] { return QFile(pidFile).size() > 0; }, 20000));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(file.readAll().toLongLong());
        // Signal 0 sends nothing and only asks whether the process exists. Without this check a
        // wrong id would let the last line pass for no reason.
        QVERIFY(::kill(pid, 0) == 0);
        screen->closeCustomScriptPanel();
        // A killed process still answers signal 0 until its parent has collected it, so this waits
        // for that as well.
        QVERIFY(waitFor([&] { return ::kill(pid, 0) != 0; }, 10000));
    }

    // Reordering clears every result; Run All with a failing cell says so;
    // Restart clears the session's variables and the outputs.
    void reorderRunAllAndRestart()
    {
        // A value, a blank cell, a failure and a reader of the value. The last one proves that Run
        // All goes on after an error.
        openWith({QStringLiteral("kept = 7"), QStringLiteral("   "), QStringLiteral("1 / 0"), QStringLiteral("print(kept)")});
        await(panel()->executeAllCells());
        QCOMPARE(lastMessage(), QStringLiteral("일부 셀에서 오류가 발생했습니다. 결과를 확인하세요."));
        QCOMPARE(cell(1).executedAt, std::nullopt); // the blank cell is skipped
        QCOMPARE(cell(3).output, std::optional<QString>(QStringLiteral("7\n")));
        // Kept to show that reordering moves the same cell object and makes no copy.
        const CodeCell* first = panel()->cells().at(0).get();
        // The target is a position counted before the cell is taken out. Moving index 0 to 4 means
        // behind the last of four cells, which leaves it at index 3.
        panel()->onReorderCells(0, 4);
        QCOMPARE(panel()->cells().at(3).get(), first);
        for (const CodeCellPtr& c : panel()->cells()) {
            QCOMPARE(c->output, std::nullopt);
            QCOMPARE(c->error, std::nullopt);
        }
        QCOMPARE(lastMessage(), QStringLiteral("Cell order changed. Previous execution results cleared."));
        // Reordering clears the cells' errors but not the panel's last error, which still comes
        // from 1 / 0.
        QVERIFY(panel()->lastError());

        openWith({QStringLiteral("print(1)"), QStringLiteral("print(2)")});
        await(panel()->executeAllCells());
        QCOMPARE(lastMessage(), QStringLiteral("All cells executed successfully!"));
        await(panel()->restartPythonSession());
        QCOMPARE(lastMessage(), QStringLiteral("Python session restarted. All variables cleared."));
        QCOMPARE(cell(0).output, std::nullopt);
        QCOMPARE(panel()->lastError(), std::nullopt);
        // kept was set by the first panel in this test. Opening a new panel does not remove it
        // from the session, so the error naming it shows that the restart did.
        setCode(0, QStringLiteral("print(kept)"));
        await(panel()->executeCell(0));
        QVERIFY(cell(0).error.value_or(QString()).contains(QStringLiteral("kept")));
    }

    // An inline stop interrupts the request; its late result stays out of the cell.
    void inlineStopDropsTheLateResult()
    {
        openWith({QStringLiteral("import time\ntime.sleep(30)\nprint('late')")});
        // The future is kept and not awaited, because the stop has to come while the cell is
        // running.
        auto running = panel()->executeCell(0);
        QVERIFY(waitFor([&] { return cell(0).isRunning; }));
        // Gives the request time to reach the interpreter, so that the stop meets the sleep
        // itself.
        QTest::qWait(300);
        panel()->stopInlineExecution(0);
        // Cell and message change within the stop call, before the interpreter has answered.
        QCOMPARE(cell(0).error, std::optional<QString>(QStringLiteral("Execution stopped by user")));
        QCOMPARE(lastMessage(), QStringLiteral("Execution stopped. Python session restarted."));
        // Lets the interrupted request finish, so that its result has had its chance to reach the
        // cell before the checks below.
        await(std::move(running));
        // The restart goes on after the stop call, and this second message marks its end.
        QVERIFY(waitFor([&] { return lastMessage() == QStringLiteral("Python session restarted. All variables cleared."); },
                        20000));
        QVERIFY(!cell(0).isRunning);
        // Neither the output nor the interrupt's own traceback may replace what the stop wrote
        // into the cell.
        QVERIFY(!cell(0).output.value_or(QString()).contains(QStringLiteral("late")));
        QVERIFY(!cell(0).error.value_or(QString()).contains(QStringLiteral("KeyboardInterrupt")));
        // The session answers at once: the sleep was interrupted.
        const RunResult after = await(screen->python().executePythonCodeInGlobalSession(QStringLiteral("print('next')")));
        QCOMPARE(after.output, QStringLiteral("next\n"));
    }

    // The drawer's operations and onExecuteCode's answers.
    void drawerInterface()
    {
        openWith({QStringLiteral("a = 1")});
        panel()->onCreateNewCell(QStringLiteral("print(a)"));
        QCOMPARE(panel()->getCurrentCells(), (QStringList{QStringLiteral("a = 1"), QStringLiteral("print(a)")}));
        // Indexes outside the list, 5 and -1 with two cells, are ignored without an exception.
        panel()->onUpdateCell(5, QStringLiteral("x"));
        panel()->onExecuteCell(-1);
        panel()->onUpdateCell(1, QStringLiteral("print(a + 1)"));
        QCOMPARE(panel()->getCurrentCells().at(1), QStringLiteral("print(a + 1)"));
        // Created after the cell operations, so it counts only the three onExecuteCode calls
        // below.
        QSignalSpy results(panel(), &CustomScriptEditPanel::executionResult);
        // The returned text has "Error: " in front, while the event further down carries the bare
        // message.
        QCOMPARE(await(panel()->onExecuteCode(QStringLiteral("pip install"))), QStringLiteral("Error: Invalid pip command format"));
        QCOMPARE(await(panel()->onExecuteCode(QStringLiteral("z = 3"))), QStringLiteral("(실행 완료 - 출력 없음)"));
        // z comes from the call before, so these runs share one session although no cell holds
        // their code.
        QCOMPARE(await(panel()->onExecuteCode(QStringLiteral("print(z)"))), QStringLiteral("3\n"));
        QCOMPARE(results.size(), 3);
        // -1 marks a result that belongs to no cell.
        QCOMPARE(results[0][0].value<ExecutionResult>().cellIndex, -1);
        QCOMPARE(results[0][0].value<ExecutionResult>().error, std::optional<QString>(QStringLiteral("Invalid pip command format")));
        QCOMPARE(results[2][0].value<ExecutionResult>().error, std::nullopt);
    }

    // Save adds a node; Update changes the edited node in place.
    void saveAndUpdate()
    {
        openWith({QStringLiteral("print('saved')")});
        // A name of blanks counts as none and is saved as "Custom Script".
        testing::findChild<QLineEdit>(panel(), QStringLiteral("scriptName"))->setText(QStringLiteral("   "));
        const qsizetype before = screen->rootNode()->children.size();
        testing::findChild<QPushButton>(panel(), QStringLiteral("saveScript"))->click();
        // Saving closes the panel, and its end is awaited because it need not happen within the
        // click.
        QVERIFY(waitFor([&] { return !panel(); }));
        QCOMPARE(screen->rootNode()->children.size(), before + 1);
        const ScriptNodePtr node = screen->rootNode()->children.last();
        QCOMPARE(node->name, QStringLiteral("Custom Script"));
        QCOMPARE(node->customScriptCells, QStringList{QStringLiteral("print('saved')")});

        // Opening with a node makes the panel edit it, and the button then says Update.
        screen->openCustomScriptPanel(node);
        QCOMPARE(testing::findChild<QPushButton>(panel(), QStringLiteral("saveScript"))->text(), QStringLiteral("Update"));
        panel()->addCell();
        setCode(1, QStringLiteral("import tkinter"));
        panel()->cells().at(1)->executionMode = PythonExecutionMode::Subprocess;
        testing::findChild<QLineEdit>(panel(), QStringLiteral("scriptName"))->setText(QStringLiteral("Renamed"));
        testing::findChild<QPushButton>(panel(), QStringLiteral("saveScript"))->click();
        QVERIFY(waitFor([&] { return !panel(); }));
        // The count stays the same, and the node held since the first save shows the new name and
        // modes. The update therefore changed this object and did not replace it.
        QCOMPARE(screen->rootNode()->children.size(), before + 1);
        QCOMPARE(node->name, QStringLiteral("Renamed"));
        QCOMPARE(node->customScriptExecutionModes, (QStringList{QStringLiteral("inline"), QStringLiteral("subprocess")}));
        // Opened again, the tkinter cell is Detached.
        screen->openCustomScriptPanel(node);
        QCOMPARE(cell(1).executionMode, PythonExecutionMode::Subprocess);
        screen->closeCustomScriptPanel();
    }

    // Cells from a node: a missing mode is Inline unless the code opens a
    // window, a tkinter cell stored "inline" opens Detached; the last cell
    // cannot be deleted.
    void cellsFromANode()
    {
        ScriptNode::Options options;
        options.isCustomScript = true;
        options.customScriptCells = {QStringLiteral("print(1)"), QStringLiteral("import tkinter"), QStringLiteral("x = 1")};
        options.customScriptExecutionModes = QStringList{QStringLiteral("inline"), QStringLiteral("inline")};
        auto node = std::make_shared<ScriptNode>(QStringLiteral("modes"), QStringLiteral("modes"), options);
        // Leaves one stored mode for three cells. Cell 0 takes it, while cells 1 and 2 get theirs
        // from their code: tkinter runs detached, x = 1 inline.
        node->customScriptExecutionModes = {QStringLiteral("subprocess")};
        screen->addServerScriptToScenario(node);
        screen->openCustomScriptPanel(node);
        QCOMPARE(panel()->cells().size(), 3);
        QCOMPARE(cell(0).executionMode, PythonExecutionMode::Subprocess);
        QCOMPARE(cell(1).executionMode, PythonExecutionMode::Subprocess);
        QCOMPARE(cell(2).executionMode, PythonExecutionMode::Inline);
        auto* remove = testing::findChild<QToolButton>(panel()->card(0), QStringLiteral("deleteCell"));
        QVERIFY(remove->isEnabled());
        // Removed from the back, so the index of the next cell to go does not shift.
        panel()->removeCell(2);
        panel()->removeCell(1);
        // Looked up again instead of using remove, so the check holds even if the cards were
        // rebuilt.
        QVERIFY(!testing::findChild<QToolButton>(panel()->card(0), QStringLiteral("deleteCell"))->isEnabled());
        // Called directly, past the disabled button: the panel itself must refuse to remove its
        // last cell.
        panel()->removeCell(0);
        QCOMPARE(panel()->cells().size(), 1);
        screen->closeCustomScriptPanel();
        QCOMPARE(node->customScriptCells.size(), 3); // closing saves nothing
    }

    // Strings across lines keep their colour by the block state.
    void highlighterCarriesTripleQuotes()
    {
        QTextDocument document;
        PythonHighlighter highlighter(&document);
        // Blocks count from 0. The string opens in block 1, covers block 2 and closes at the start
        // of block 3.
        document.setPlainText(QStringLiteral("def f():\n    s = \"\"\"one\ntwo # not a comment\n\"\"\" # done\n@decorator\nx = 42"));
        highlighter.rehighlight();
        // The highlighter puts its colours into the layout of each block and not into the
        // document's text formats, so they are read from there. A place without a format gives an
        // invalid colour, which equals none of the expected ones.
        const auto colourAt = [&](int block, int column) {
            const QTextBlock b = document.findBlockByNumber(block);
            for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
                if (column >= r.start && column < r.start + r.length)
                    return r.format.foreground().color();
            }
            return QColor();
        };
        QCOMPARE(colourAt(0, 0), PythonHighlighter::keywordColor());
        // Column 5 lies just behind the # in block 2. Without the state carried over from block 1
        // it would have the comment colour.
        QCOMPARE(colourAt(2, 5), PythonHighlighter::stringColor());
        // The closing quotes in columns 0 to 2 still belong to the string. Column 5 of the same
        // block is past the # and is a comment again.
        QCOMPARE(colourAt(3, 1), PythonHighlighter::stringColor());
        QCOMPARE(colourAt(3, 5), PythonHighlighter::commentColor());
        QCOMPARE(colourAt(4, 0), PythonHighlighter::decoratorColor());
        QCOMPARE(colourAt(5, 4), PythonHighlighter::numberColor());
    }

    // Stopped while the environment is still being made, a detached cell
    // never starts: its code does not run. (Last: it makes the environment anew.)
    void detachedStopBeforeItStarts()
    {
        const QString marker = data.filePath(QStringLiteral("ran.txt"));
        openWith({QStringLiteral("open(%1, 'w').write('ran')").arg(QStringLiteral("'") + marker + QStringLiteral("'"))});
        panel()->cells().at(0)->executionMode = PythonExecutionMode::Subprocess;
        // Started but not awaited, so the cell below finds the environment unfinished and has to
        // wait for it.
        auto remaking = VirtualEnvironmentManager::instance().recreateVirtualEnvironment();
        auto running = panel()->executeCell(0);
        // The run is registered before it has a process, which is what gives the stop button
        // something to cancel.
        QVERIFY(panel()->hasDetachedRun(panel()->cells().at(0)));
        testing::findChild<QToolButton>(panel()->card(0), QStringLiteral("stopDetached"))->click();
        // The environment is finished first, because that is the moment when a run that was not
        // cancelled would start its process.
        await(std::move(remaking));
        await(std::move(running));
        QVERIFY(waitFor([&] { return !cell(0).isRunning; }, 20000));
        // The same text as for a process stopped midway, although none was started here.
        QCOMPARE(cell(0).error, std::optional<QString>(QStringLiteral("Execution cancelled by user.")));
        QVERIFY(!panel()->hasDetachedRun(panel()->cells().at(0)));
        // Only the cell's code writes this file, so its absence shows that the code never ran.
        QVERIFY(!QFile::exists(marker));
    }
};

// The screen and its panel are widgets, so this needs a full QApplication.
QTEST_MAIN(CellEditorTest)
#include "cell_editor_test.moc"
