// The Python side of the scenario screen with real processes: one virtual
// environment made by Debian's interpreter under this test's data folder and
// reused by every case, the interpreter session over its line protocol, the
// real tablerun of secure mode, scenario runs with package installs from a
// wheel this test builds (no index), detached runs, and the variables overlay.

#include "core/error.h"
#include "features/automation/models/script_node.h"
#include "features/automation/services/cell_modes.h"
#include "features/automation/services/py_installer_service.h"
#include "features/automation/services/python_session.h"
#include "features/automation/services/scenario_python.h"
#include "features/automation/services/scenario_runner.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "features/automation/views/widgets/python_variables_overlay.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"
#include "recording_host.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace vantorel;
using namespace automation;
using namespace std::chrono_literals;
using testing::await;
using testing::waitFor;

namespace {

// Drives the Python services of the scenario screen through real child processes and checks the
// texts they hand back. Qt Test calls the private slots in the order they are declared, on one
// object, so the environment, the interpreter session and the recording host carry over from case
// to case. initTestCase sets the variables that children inherit and builds ScenarioPython and
// ScenarioRunner on top of them. The first case needs an environment nobody has made yet, and
// later ones reuse it. Cases that change a shared setting, such as the Python path or the tablerun
// path, put it back before they end.
const QString probe = QStringLiteral("vantorel_probe");

// A wheel of one module, written by hand: pip installs it from a folder.
void buildWheel(const QString& folder)
{
    // The raw literal hands \n to Python as an escape; in an ordinary literal C++ would turn it
    // into real line breaks inside single-quoted Python strings, a syntax error. Each RECORD row
    // is name, digest and byte length, so __init__.py is listed with 11 bytes. RECORD's own row
    // leaves digest and size blank, since a file cannot hold its own hash.
    const QString script = QStringLiteral(R"PY(
import sys, zipfile, hashlib, base64
folder = sys.argv[1]
files = {
    'vantorel_probe/__init__.py': 'VALUE = 42\n',
    'vantorel_probe-1.0.dist-info/METADATA': 'Metadata-Version: 2.1\nName: vantorel_probe\nVersion: 1.0\n',
    'vantorel_probe-1.0.dist-info/WHEEL': 'Wheel-Version: 1.0\nGenerator: test\nRoot-Is-Purelib: true\nTag: py3-none-any\n',
}
def digest(text):
    return 'sha256=' + base64.urlsafe_b64encode(hashlib.sha256(text.encode()).digest()).rstrip(b'=').decode()
record = ''.join('%s,%s,%d\n' % (n, digest(t), len(t.encode())) for n, t in files.items())
record += 'vantorel_probe-1.0.dist-info/RECORD,,\n'
with zipfile.ZipFile(folder + '/vantorel_probe-1.0-py3-none-any.whl', 'w') as z:
    for n, t in files.items():
        z.writestr(n, t)
    z.writestr('vantorel_probe-1.0.dist-info/RECORD', record)
)PY");
    QProcess python;
    // With -c, sys.argv[0] is "-c" itself, so the folder arrives as sys.argv[1]. The arguments go
    // as a list without a shell, which keeps a path with spaces in one piece.
    python.start(QStringLiteral(BASE_PYTHON), {QStringLiteral("-c"), script, folder});
    // Also false when the interpreter could not be started, so the exit code below is read only
    // after a process has really ended.
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
}

// QDir sorts the names by default, so two snapshots can be compared directly. Folders left over
// from elsewhere do no harm as long as they are in both.
QStringList detachedFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("vantorel_detached_*")}, QDir::Dirs);
}

// The id serves as the title too, which is why result names read "A - Cell 1". Without modes the
// option keeps its default; with them, the mode at an index belongs to the cell at that index.
ScriptNodePtr node(const QString& id, const QStringList& cells, const QStringList& modes = {})
{
    ScriptNode::Options options;
    options.isCustomScript = true;
    options.customScriptCells = cells;
    if (!modes.isEmpty())
        options.customScriptExecutionModes = modes;
    return std::make_shared<ScriptNode>(id, id, options);
}

// An edge is recorded at both ends, as an outgoing id on one node and a previous id on the other.
// Setting one end alone would leave the two nodes disagreeing about the order.
void connectNodes(const ScriptNodePtr& from, const ScriptNodePtr& to)
{
    from->addConnection(to->id);
    to->addPreviousConnection(from->id);
}

// Keeps the order of the list, and that order matters: it decides how nodes of a cycle are run in
// runsInDependencyOrder.
ScriptNodePtr rootOf(const QList<ScriptNodePtr>& children)
{
    auto root = std::make_shared<ScriptNode>(QStringLiteral("root"), QStringLiteral("Root"));
    for (const ScriptNodePtr& child : children) {
        root->children.append(child);
        child->parent = root;
    }
    return root;
}

QStringList names(const QList<ScriptResult>& results)
{
    QStringList out;
    for (const ScriptResult& r : results)
        out.append(r.scriptName);
    return out;
}

} // namespace

// Members are destroyed in reverse order of declaration. The runner is built on python, and python
// on the preferences and the host, so each must stay declared after what it refers to.
class PythonRuntimeTest : public QObject {
    Q_OBJECT

    QTemporaryDir data;
    // PIP_FIND_LINKS points here for the whole run; the folder is deleted together with the test
    // object.
    QTemporaryDir wheels;
    std::unique_ptr<platform::Preferences> preferences;
    // Collects snack bars, progress texts and install questions over all cases. A case that
    // compares a whole list has to clear it first; the others look at the last entry only.
    testing::RecordingHost host;
    std::unique_ptr<ScenarioPython> python;
    std::unique_ptr<ScenarioRunner> runner;

    // One manager for the whole process, so a PythonSession created inside a case works in the
    // same environment as the shared one.
    VirtualEnvironmentManager& environments() { return VirtualEnvironmentManager::instance(); }
    // Reaches the interpreter session, or tablerun while secure mode is on. secureModeWithTablerun
    // relies on this to send the same kind of request down both ways.
    RunResult run(const QString& code) { return await(python->executePythonCodeInGlobalSession(code)); }

private slots:
    // Children copy the environment when they start, so the variables have to be set before the
    // first service launches anything. The base interpreter likewise has to be known before the
    // first request for the environment.
    void initTestCase()
    {
        // Every child of this binary: the environment here, pip from the wheel folder only.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        qputenv("VANTOREL_TABLERUN", TABLERUN_PATH);
        buildWheel(wheels.path());
        // pip takes its options from PIP_ variables, so the services under test need no special
        // arguments. With the index off, a package missing from the wheel folder fails without
        // touching the network.
        qputenv("PIP_NO_INDEX", "1");
        qputenv("PIP_FIND_LINKS", wheels.path().toUtf8());
        qputenv("PIP_DISABLE_PIP_VERSION_CHECK", "1");
        environments().setBaseInterpreter(QStringLiteral(BASE_PYTHON));
        preferences = std::make_unique<platform::Preferences>(data.filePath(QStringLiteral("preferences.ini")));
        // Takes the preferences by reference, hence their creation one line earlier.
        python = std::make_unique<ScenarioPython>(host, *preferences, environments(), PyInstallerService::instance());
        runner = std::make_unique<ScenarioRunner>(host, *python);
        python->setPythonPath(QStringLiteral(BASE_PYTHON));
    }

    // The installer service is a process-wide instance that does not end with this object, so its
    // tablerun is stopped explicitly.
    void cleanupTestCase()
    {
        python->dispose();
        PyInstallerService::instance().shutdown();
    }

    // Three callers at once share one set-up; the folder lies under the data
    // folder and the children get the environment's variables.
    void environmentMadeOnceForConcurrentCallers()
    {
        // Holds only while nothing before it has asked for the environment, so this case must stay
        // the first one.
        QVERIFY(!environments().isReady());
        // All three requests are made before any is awaited. Awaiting each in turn would find the
        // environment finished and prove nothing about overlapping callers.
        auto first = environments().getVirtualEnvironment();
        auto second = environments().getVirtualEnvironment();
        auto third = environments().getVirtualEnvironment();
        VirtualEnvironment* a = await(std::move(first));
        // Compares pointers: the callers must get the very same object, not equal copies.
        QCOMPARE(await(std::move(second)), a);
        QCOMPARE(await(std::move(third)), a);
        QCOMPARE(a->directory(), data.filePath(QStringLiteral("Vantorel/venv_shared_environment")));
        QVERIFY(QFileInfo::exists(a->getPythonExecutablePath()));
        const QHash<QString, QString> env = a->getEnvironment();
        QCOMPARE(env.value(QStringLiteral("VIRTUAL_ENV")), a->directory());
        // The separator is part of the check, so a folder whose name merely begins like the bin
        // folder does not pass. Being first in PATH makes python and pip resolve to the
        // environment.
        QVERIFY(env.value(QStringLiteral("PATH")).startsWith(a->binPath() + QDir::listSeparator()));
        // Keeps Python from adding the user's own site-packages; a package installed there could
        // otherwise satisfy an import that is expected to fail.
        QCOMPARE(env.value(QStringLiteral("PYTHONNOUSERSITE")), QStringLiteral("1"));
        QCOMPARE(await(environments().getPythonPath()), a->getPythonExecutablePath());
    }

    // Paths handed out stay remembered for the next caller.
    void pathsSurviveRepeatedLookups()
    {
        const QString path = await(environments().getPythonPath());
        QVERIFY(!path.isEmpty());
        QCOMPARE(await(environments().getPythonPath()), path);
        // A pinned name that is on no PATH, so a re-detection would show.
        const QString pinned = QStringLiteral("pinned-python-interpreter");
        VirtualEnvironment environment(pinned);
        // Twice, because a path moved out of its store by the first call would be missing only in
        // the second.
        for (int call = 0; call < 2; ++call)
            QCOMPARE(await(environment.detectPythonPath()), pinned);
    }

    // Requests share one namespace; errors, exit() and input() leave the
    // session answering.
    void sessionKeepsNamespaceAndSurvivesUserCode()
    {
        // One request with the exact output and error expected back. A null QString compares equal
        // to an empty one.
        struct Step {
            QString code, output, error;
        };
        // Order counts: x from the first step is printed by the second and, after several
        // failures, still gives 2 as x + 1. The rest pin down edge cases: output printed before an
        // error is dropped, output of white space alone comes back empty, a warning is no error,
        // and text a child process writes straight to file descriptor 1 stays out of the result.
        const QList<Step> steps{
            {QStringLiteral("x = 1"), QString(), QString()},
            {QStringLiteral("print(x)"), QStringLiteral("1\n"), QString()},
            {QStringLiteral("print('partial')\n1 / 0"), QString(), QStringLiteral("Error: division by zero")},
            {QStringLiteral("print()\nprint('   ')"), QString(), QString()},
            {QStringLiteral("exit()"), QString(), QStringLiteral("Error: SystemExit: None")},
            {QStringLiteral("input()"), QString(), QStringLiteral("Error: EOF when reading a line")},
            {QStringLiteral("import warnings\nwarnings.warn('careful')\nprint(x + 1)"), QStringLiteral("2\n"), QString()},
            {QStringLiteral("import os\nos.system('echo straight to fd 1')\nprint('clean')"), QStringLiteral("clean\n"), QString()},
        };
        for (const Step& step : steps) {
            const RunResult r = run(step.code);
            QCOMPARE(r.output, step.output);
            QCOMPARE(r.error, step.error);
        }
        // Only the prefix is compared, as the wording of syntax errors differs between Python
        // versions.
        QVERIFY(run(QStringLiteral("def f(:")).error.startsWith(QStringLiteral("Error: ")));
        QVERIFY(python->session().isActive());
    }

    // Korean text comes back whole although the interpreter's locale is C.
    void koreanOutputUnderCLocale()
    {
        qputenv("LC_ALL", "C");
        // Under the C locale Python would switch to its UTF-8 mode by itself; 0 forbids that, so
        // the session has to take care of the encoding.
        qputenv("PYTHONUTF8", "0");
        // A session of its own, because the shared interpreter is already running and would not
        // see the changed variables.
        PythonSession session(environments());
        const RunResult r = await(session.execute(QStringLiteral("print('한글 출력')")));
        // Cleared again so that children started by later cases do not inherit the C locale.
        qunsetenv("LC_ALL");
        qunsetenv("PYTHONUTF8");
        QCOMPARE(r.output, QStringLiteral("한글 출력\n"));
        QCOMPARE(r.error, QString());
    }

    // An overlong request times out and is interrupted, so the next answers;
    // an interpreter that dies fails its waiting request at once and the next
    // request starts a new one; a start that misses its time is given up.
    void timeOutsAndEndsOfTheInterpreter()
    {
        SessionLimits limits;
        // Far below the 60 seconds the request sleeps, yet long enough for the short requests that
        // follow in this session.
        limits.requestTimeout = 1500ms;
        PythonSession session(environments(), limits);
        try {
            await(session.execute(QStringLiteral("import time\ntime.sleep(60)")));
            QFAIL("no time-out");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Global execution error: Global execution timeout"));
        }
        // Gets its own answer, which shows that the sleep was really broken off and no late reply
        // is taken for this request's.
        QCOMPARE(await(session.execute(QStringLiteral("print('after')"))).output, QStringLiteral("after\n"));

        const qint64 firstPid = session.pid();
        // Left waiting on purpose: the interpreter has to die while a request is still open.
        auto waiting = session.execute(QStringLiteral("import time\ntime.sleep(60)"));
        ::kill(pid_t(firstPid), SIGKILL);
        try {
            await(std::move(waiting));
            QFAIL("no failure");
        } catch (const Error& e) {
            // The text tells the two failures apart: had the death gone unnoticed, the limit of
            // 1500 ms would have reported a time-out instead.
            QCOMPARE(e.message(), QStringLiteral("Global execution error: Global Python session ended"));
        }
        QVERIFY(!session.isActive());
        QCOMPARE(await(session.execute(QStringLiteral("print(3)"))).output, QStringLiteral("3\n"));
        // A different PID proves that a new interpreter answered.
        QVERIFY(session.pid() != firstPid);

        SessionLimits tooShort;
        // No interpreter starts within a millisecond, so the start limit is sure to be hit.
        tooShort.startTimeout = 1ms;
        PythonSession late(environments(), tooShort);
        try {
            await(late.execute(QStringLiteral("print(1)")));
            QFAIL("started");
        } catch (const Error& e) {
            QCOMPARE(e.message(), QStringLiteral("Failed to start global Python session"));
        }
        // Zero means that no process is kept after the start was given up.
        QCOMPARE(late.pid(), 0);
    }

    // The overlay lists plain values with their types, leaves functions out,
    // and its listing leaves the user's own names alone.
    void overlayListsVariables()
    {
        PythonVariablesController controller;
        // The controller is a local object, so it is taken out again on the last line of this
        // case, before it goes out of scope.
        python->setVariablesController(&controller);
        // The overlay gets its values by running code through this callback, in the same namespace
        // as the user's code. That is why a variable called name is worth checking: a listing that
        // used such a name itself would overwrite it.
        PythonVariablesOverlay overlay([this](QString code) { return python->executePythonCodeInGlobalSession(code); },
                                       true, &controller);
        run(QStringLiteral("x = 5\ns = 'hi'\nname = 'mine'\nlong_text = 'a' * 150\ndef helper():\n    pass"));
        await(controller.refreshVariables());
        QHash<QString, PythonVariablesOverlay::Variable> listed;
        for (const auto& v : overlay.variables())
            listed.insert(v.name, v);
        QCOMPARE(listed.value(QStringLiteral("x")).type, QStringLiteral("int"));
        QCOMPARE(listed.value(QStringLiteral("x")).value, QStringLiteral("5"));
        QCOMPARE(listed.value(QStringLiteral("s")).type, QStringLiteral("str"));
        QCOMPARE(listed.value(QStringLiteral("s")).value, QStringLiteral("hi"));
        // Long values are cut to 100 characters: of the 150 letters 97 remain, followed by three
        // dots.
        QCOMPARE(listed.value(QStringLiteral("long_text")).value, QString(97, QLatin1Char('a')) + QStringLiteral("..."));
        QVERIFY(!listed.contains(QStringLiteral("helper")));
        QCOMPARE(run(QStringLiteral("print(name)")).output, QStringLiteral("mine\n"));
        QVERIFY(!overlay.isHidden());
        // An inactive session empties the list at once, without a refresh.
        overlay.setSessionActive(false);
        QVERIFY(overlay.variables().isEmpty());
        overlay.setSessionActive(true);

        // Restart Session empties the user's globals and the overlay.
        await(controller.refreshVariables());
        // Makes sure there is something to lose; otherwise the empty list after the restart would
        // prove nothing.
        QVERIFY(!overlay.variables().isEmpty());
        await(python->restartGlobalPythonSession());
        QCOMPARE(host.snackBars.last(), QStringLiteral("Python session restarted. All variables cleared."));
        QVERIFY(overlay.variables().isEmpty());
        QCOMPARE(run(QStringLiteral("print(x)")).error, QStringLiteral("Error: name 'x' is not defined"));
        python->setVariablesController(nullptr);
    }

    // The values of a row must follow the order of the columns. The rows show that detection goes
    // by text alone, so a mention in a comment is enough for a detached run, and that a pip cell
    // can be recognised and still yield no package: with "-r list.txt" the file name is not taken
    // for one.
    void cellModes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("pip");
        QTest::addColumn<QStringList>("packages");
        QTest::addColumn<bool>("detached");
        QTest::newRow("plain") << "print(1)" << false << QStringList() << false;
        QTest::newRow("PYQT in a comment") << "# PYQT later\nprint(1)" << false << QStringList() << true;
        QTest::newRow("tkinter") << "import tkinter" << false << QStringList() << true;
        QTest::newRow("two packages") << "pip install a b" << true << QStringList{"a", "b"} << false;
        QTest::newRow("notebook form") << "!pip install x" << true << QStringList{"x"} << false;
        QTest::newRow("first line only") << "pip install requests\nimport requests" << true << QStringList{"requests"}
                                         << false;
        QTest::newRow("white space around") << "  pip install a  \n" << true << QStringList{"a"} << false;
        QTest::newRow("no names") << "pip install" << true << QStringList() << false;
        QTest::newRow("an option") << "pip install -r list.txt" << true << QStringList() << false;
    }
    void cellModes()
    {
        QFETCH(QString, code);
        QFETCH(bool, pip);
        QFETCH(QStringList, packages);
        QFETCH(bool, detached);
        QCOMPARE(isPipInstallCommand(code), pip);
        QCOMPARE(extractPackageNames(code), packages);
        // Detached stands for the Subprocess mode here; the install rows expect false, so a pip
        // command alone does not lead to that mode.
        QCOMPARE(inferExecutionModeForCode(code) == PythonExecutionMode::Subprocess, detached);
    }

    // A → B listed as B, A: A's cells and summary come first; a cycle comes
    // last in children order; a failed cell is reported in the summary and
    // the closing message; a second Run while one goes is refused.
    void runsInDependencyOrder()
    {
        // B reads the variable a that A sets, so it can print 6 only if A ran before it in the
        // same namespace. The blank second cell is there to be skipped.
        const ScriptNodePtr a = node(QStringLiteral("A"), {QStringLiteral("a = 2"), QStringLiteral("   ")});
        const ScriptNodePtr b = node(QStringLiteral("B"), {QStringLiteral("print(a * 3)"), QStringLiteral("1 / 0")});
        const ScriptNodePtr c = node(QStringLiteral("C"), {QStringLiteral("print('c')")});
        const ScriptNodePtr d = node(QStringLiteral("D"), {QStringLiteral("print('d')")});
        connectNodes(a, b);
        // C and D wait for each other, so neither ever becomes free to run. They are taken in the
        // order of the root's children, where D stands before C.
        connectNodes(c, d);
        connectNodes(d, c);
        const ScriptNodePtr root = rootOf({d, b, c, a});
        host.snackBars.clear();
        host.progress.clear();
        // Not awaited yet, so that the next call meets a run in progress.
        auto first = runner->executeScripts(root);
        await(runner->executeScripts(root)); // refused: the first is under way
        // The refusal must not reset the running state of the first run.
        QVERIFY(runner->isRunning());
        await(std::move(first));
        QCOMPARE(names(runner->scriptResults()),
                 (QStringList{"A - Cell 1", "A - Cell 2", "A - Summary", "B - Cell 1", "B - Cell 2", "B - Summary",
                              "D - Cell 1", "D - Summary", "C - Cell 1", "C - Summary"}));
        const QList<ScriptResult>& r = runner->scriptResults();
        QCOMPARE(r[0].output, QStringLiteral("(실행 완료 - 출력 없음)"));
        QCOMPARE(r[1].output, QStringLiteral("(빈 셀 - 건너뜀)"));
        // The skipped blank cell counts too: one executed and one blank make 2.
        QCOMPARE(r[2].output, QStringLiteral("Executed 2 cells successfully"));
        QCOMPARE(r[3].output, QStringLiteral("6\n"));
        QCOMPARE(r[4].error, QStringLiteral("Error: division by zero"));
        // The total covers both cells of B; the failed one is counted again after the comma.
        QCOMPARE(r[5].output, QStringLiteral("Executed 2 cells, 1 failed"));
        QCOMPARE(r[5].error, QStringLiteral("Some cells had errors - check individual cell results above"));
        QVERIFY(runner->hasResults());
        // The list is compared whole: one closing message and nothing else, so the refused second
        // call adds no snack bar.
        QCOMPARE(host.snackBars, QStringList{QStringLiteral("일부 셀에서 오류가 발생했습니다. 결과를 확인하세요.")});
        QCOMPARE(host.progress.first(), QStringLiteral("Executing Cell 1/2... | Executing..."));
        // Back to zero once each progress display that was opened has been closed.
        QCOMPARE(host.progressOpen, 0);
    }

    // The install asks first: refused, nothing is installed; accepted, the
    // wheel goes in and imports. Reset Env removes it again.
    void packageInstallsAskFirstAndResetRemovesThem()
    {
        // The first cell mixes the pip line with an import; only the first line names packages.
        // The second cell runs inline, so it shows whether the interpreter session can see the
        // package.
        const ScriptNodePtr cells = node(QStringLiteral("P"),
                                         {QStringLiteral("pip install ") + probe + QStringLiteral("\nimport ") + probe,
                                          QStringLiteral("import vantorel_probe\nprint(vantorel_probe.VALUE)")},
                                         {QStringLiteral("subprocess"), QStringLiteral("inline")});
        host.confirmed.clear();
        // One answer per run below: the first is refused, the second accepted.
        host.installAnswers = {false, true};
        QList<RunResult> refused = await(runner->executeCustomScript(cells));
        QCOMPARE(host.confirmed, QList<QStringList>{QStringList{probe}});
        QCOMPARE(refused[0].error, QStringLiteral("Installation cancelled by user."));
        // A refused install does not stop the run: the next cell is still executed and fails at
        // its import.
        QVERIFY(refused[1].error.contains(QStringLiteral("No module named")));

        QList<RunResult> installed = await(runner->executeCustomScript(cells));
        QCOMPARE(installed[0].output, QStringLiteral("Successfully installed ") + probe);
        QCOMPARE(installed[0].error, QString());
        // The same import failed in the run before; 42 is the VALUE written into the wheel.
        QCOMPARE(installed[1].output, QStringLiteral("42\n"));
        // The progress list also holds other messages, so a single matching entry is enough.
        QVERIFY(std::any_of(host.progress.cbegin(), host.progress.cend(),
                            [](const QString& p) { return p.startsWith(QStringLiteral("pip install vantorel_probe | ")); }));

        const RunResult missing = await(runner->runPipCommand(QStringLiteral("pip install no_such_package_here")));
        // What pip itself says comes after the prefix and is not compared.
        QVERIFY(missing.output.startsWith(QStringLiteral("Failed to install no_such_package_here: ")));
        QCOMPARE(missing.error, QStringLiteral("Failed packages: no_such_package_here"));

        host.snackBars.clear();
        await(python->resetPythonEnvironment());
        QCOMPARE(host.snackBars.last(), QStringLiteral("✅ Python environment has been reset successfully"));
        QVERIFY(run(QStringLiteral("import vantorel_probe")).error.contains(QStringLiteral("No module named")));
    }

    // A window-opening cell starts detached, reports its PID, and its
    // temporary folder goes when it ends.
    void detachedRunCleansUp()
    {
        // Taken before the launch; the listing at the end must equal it, which holds only if the
        // run's own folder is gone.
        const QStringList before = detachedFolders();
        // Attached before the launch so that the exit of a short process cannot slip by unseen.
        QSignalSpy exited(runner.get(), &ScenarioRunner::detachedExited);
        // The word tkinter stands in a comment only, so the cell prints and ends without needing a
        // display.
        const RunResult r = await(runner->launchDetachedProcessCell(QStringLiteral("# tkinter would open here\nprint('hi')")));
        QVERIFY2(r.output.startsWith(QStringLiteral("Detached process started (PID ")), qPrintable(r.output + r.error));
        QVERIFY(exited.wait(20000));
        const qint64 pid = exited.first().at(0).toLongLong();
        // The signal's first argument is the PID and its second the exit code; the PID must be the
        // one shown to the user.
        QVERIFY(r.output.contains(QStringLiteral("(PID %1)").arg(pid)));
        QCOMPARE(exited.first().at(1).toInt(), 0);
        QCOMPARE(detachedFolders(), before);
    }

    // Without a working system Python nothing runs.
    void missingPythonRefusesRun()
    {
        host.snackBars.clear();
        // The shared environment exists by now, yet the run is still refused: the check concerns
        // the system interpreter set here.
        python->setPythonPath(QStringLiteral("/nonexistent/python3"));
        await(runner->executeScripts(rootOf({node(QStringLiteral("A"), {QStringLiteral("print(1)")})})));
        QCOMPARE(host.snackBars, QStringList{QStringLiteral("Python is not installed...")});
        // Later cases run scenarios again and need the working path.
        python->setPythonPath(QStringLiteral(BASE_PYTHON));
    }

    // Secure mode sends inline cells to tablerun: fresh namespaces, warnings
    // kept as successes, a killed tablerun fails its request at once and the
    // next starts it again, a shutdown fails every waiting request.
    void secureModeWithTablerun()
    {
        host.snackBars.clear();
        await(python->toggleSecureMode(true));
        // The optional separates a stored true from a setting that was never written.
        QCOMPARE(preferences->getBool(platform::prefkeys::useSecureMode), std::optional(true));
        QCOMPARE(host.snackBars.last(), QStringLiteral("보안망 모드가 활성화되었습니다. pandas/numpy를 사용할 수 있습니다."));
        // The second cell cannot see x from the first, while in the interpreter session such a
        // name lives on from request to request.
        const QList<RunResult> cells = await(runner->executeCustomScript(
            node(QStringLiteral("S"), {QStringLiteral("x = 1\nprint(1 + 2)"), QStringLiteral("print(x)")})));
        QCOMPARE(cells[0].output, QStringLiteral("3\n"));
        QVERIFY(cells[1].error.contains(QStringLiteral("NameError")));

        const RunResult warned = run(QStringLiteral("import warnings\nwarnings.warn('careful')\nprint('kept')"));
        QCOMPARE(warned.output, QStringLiteral("kept\n"));
        QCOMPARE(warned.error, QString());

        PyInstallerService& server = PyInstallerService::instance();
        const qint64 firstPid = server.pid();
        auto waiting = python->executePythonCodeInGlobalSession(QStringLiteral("import time\ntime.sleep(60)"));
        ::kill(pid_t(firstPid), SIGKILL);
        // The failure arrives as the error of a result; the PythonSession in the time-out case
        // throws instead.
        QCOMPARE(await(std::move(waiting)).error, QStringLiteral("PyInstaller error: Bad state: Service exited"));
        QCOMPARE(run(QStringLiteral("print('again')")).output, QStringLiteral("again\n"));
        QVERIFY(server.pid() != firstPid);

        // One request is busy and another is queued behind it when the shutdown comes; both must
        // be answered, or their callers would wait for ever.
        auto one = python->executePythonCodeInGlobalSession(QStringLiteral("import time\ntime.sleep(60)"));
        auto two = python->executePythonCodeInGlobalSession(QStringLiteral("print(2)"));
        server.shutdown();
        QCOMPARE(await(std::move(one)).error, QStringLiteral("PyInstaller error: Bad state: Service shutdown"));
        QCOMPARE(await(std::move(two)).error, QStringLiteral("PyInstaller error: Bad state: Service shutdown"));

        // A request that overruns: tablerun goes, and the next request gets a new one.
        server.setRequestTimeout(1000ms);
        QCOMPARE(run(QStringLiteral("import time\ntime.sleep(60)")).error,
                 QStringLiteral("PyInstaller error: TimeoutException: Request timeout"));
        // The service outlives this case, so the short limit is lifted before further requests.
        server.setRequestTimeout(30000ms);
        QCOMPARE(run(QStringLiteral("print('next')")).output, QStringLiteral("next\n"));

        await(python->toggleSecureMode(false));
        // Leaving secure mode stops tablerun, and the next request is answered by the interpreter
        // session again.
        QVERIFY(!server.isRunning());
        QCOMPARE(run(QStringLiteral("print('local')")).output, QStringLiteral("local\n"));

        // Stored on but tablerun cannot start: the screen opens with secure
        // mode off and the choice kept for the next opening.
        qputenv("VANTOREL_TABLERUN", "/nonexistent/tablerun");
        // Written straight to the preferences, as if left from an earlier opening; toggling the
        // mode would start tablerun.
        preferences->setBool(platform::prefkeys::useSecureMode, true);
        await(python->loadSecureModeSetting());
        QVERIFY(!python->useSecureMode());
        QCOMPARE(preferences->getBool(platform::prefkeys::useSecureMode), std::optional(true));
        // Secure mode is off at this point, so the request is sent to tablerun directly to bring
        // out the start error.
        QVERIFY(await(python->executePythonCodeViaPyInstaller(QStringLiteral("print(1)")))
                    .error.startsWith(QStringLiteral("PyInstaller error: Exception: Failed to start /nonexistent/tablerun")));
        qputenv("VANTOREL_TABLERUN", TABLERUN_PATH);
    }
};

// Creates the application object that the overlay widget needs and runs the slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(PythonRuntimeTest)
#include "python_runtime_test.moc"
