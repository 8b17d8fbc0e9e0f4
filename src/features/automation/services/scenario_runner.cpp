/*
 * Runs the custom script nodes under a root node cell by cell and turns their output and errors
 * into a list of results. executeScripts() drives a run: it takes the order from
 * getExecutionOrderedScripts(), awaits executeCustomScript() node by node, and adds an entry per
 * cell plus a summary. A cell takes one of three paths: runPipCommand(),
 * launchDetachedProcessCell() or the shared session. Cell failures travel as text in RunResult, so
 * later cells still run, while an exception that escapes a node ends the run. The screen can close
 * during an await, so a run rechecks that before it reports.
 */
#include "features/automation/services/scenario_runner.h"

#include "core/async/detached.h"
#include "core/log.h"
#include "core/time.h"
#include "features/automation/services/cell_modes.h"
#include "features/automation/services/detached_script.h"
#include "core/error_text.h"
#include "features/automation/services/scenario_host.h"
#include "features/automation/services/scenario_python.h"
#include "features/automation/services/variables_display.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "platform/processes/child_process.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

namespace vantorel::automation {

using namespace std::chrono_literals;

namespace {

// Reads "empty cell - skipped". A blank cell still gets an entry, so that result k keeps belonging
// to cell k.
const QString emptyCellOutput = QStringLiteral("(빈 셀 - 건너뜀)");
// Reads "finished - no output" and replaces an empty output, so that a silent cell does not look
// as if it never ran.
const QString noOutput = QStringLiteral("(실행 완료 - 출력 없음)");

// For the log only: a custom node named load becomes "load(Custom)".
QString nodeLabel(const ScriptNode& node)
{
    return node.name + QStringLiteral("(") + (node.isCustomScript ? QStringLiteral("Custom") : QStringLiteral("Script")) +
           QStringLiteral(")");
}

} // namespace

ScenarioRunner::ScenarioRunner(ScenarioHost& host, ScenarioPython& python, QObject* parent)
    : QObject(parent), host_(host), python_(python)
{
}

void ScenarioRunner::append(ScriptResult result)
{
    // The entry goes in before the host is told, so a host that reads scriptResults() in response
    // finds it there.
    scriptResults_.append(std::move(result));
    host_.resultsChanged();
}

void ScenarioRunner::clearResults()
{
    // Both the list and the flag are reset before the notice, so the host cannot see an empty list
    // still marked as having results.
    scriptResults_.clear();
    hasResults_ = false;
    host_.resultsChanged();
}

QCoro::Task<> ScenarioRunner::executeScripts(ScriptNodePtr rootNode)
{
    if (!host_.isShown())
        co_return;
    // A second Run while one goes would interleave both runs' cells.
    if (running_) {
        vlog::warn("A scenario run is already under way");
        co_return;
    }
    // Set before the first await: while this coroutine is suspended the event loop can deliver
    // another Run, which must find the flag up.
    running_ = true;
    // Lowers the flag from a destructor, so the early returns below (no Python, nothing selected)
    // need no reset of their own.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{running_};
    // Turns null when the runner is destroyed during an await. Test it before host_, which is
    // reached through the runner.
    QPointer<ScenarioRunner> self(this);

    // Checked before the script list, so without Python the user gets this message even when
    // nothing is selected.
    if (!co_await python_.isPythonInstalled()) {
        if (self && host_.isShown())
            host_.showSnackBar(QStringLiteral("Python is not installed..."), 4s, SnackTone::Plain);
        co_return;
    }
    if (!self || !host_.isShown())
        co_return;
    if (rootNode->children.isEmpty()) {
        host_.showSnackBar(QStringLiteral("실행할 스크립트를 선택해주세요."), 4s, SnackTone::Plain);
        co_return;
    }
    // An exception is kept as text and reported after the try block, behind the same check for a
    // closed screen as the normal ending.
    QString failure;
    bool anyFailed = false;
    try {
        scriptResults_.clear();
        host_.resultsChanged();
        const QList<ScriptNodePtr> order = getExecutionOrderedScripts(*rootNode);
        for (const ScriptNodePtr& node : order) {
            if (!self || !host_.isShown())
                co_return;
            // Other nodes hold a place in the order but run nothing and leave no entry.
            if (!node->isCustomScript)
                continue;
            // The cells come back together, so their entries appear once the whole node is done;
            // until then only the progress display moves.
            const QList<RunResult> cells = co_await executeCustomScript(node);
            if (!self || !host_.isShown())
                co_return;
            // Three cells with an error in the second give Cell 1, Cell 2, Cell 3 and a Summary
            // reading "Executed 3 cells, 1 failed". Blank cells count in the total, as they have a
            // result too.
            qsizetype failed = 0;
            for (qsizetype k = 0; k < cells.size(); ++k) {
                append({node->name + QStringLiteral(" - Cell ") + QString::number(k + 1), cells[k].output, cells[k].error});
                if (!cells[k].error.isEmpty())
                    ++failed;
            }
            // Only remembered for the closing message: a failed cell does not keep the following
            // nodes from running.
            anyFailed = anyFailed || failed > 0;
            append({node->name + QStringLiteral(" - Summary"),
                    failed == 0 ? QStringLiteral("Executed %1 cells successfully").arg(cells.size())
                                : QStringLiteral("Executed %1 cells, %2 failed").arg(cells.size()).arg(failed),
                    failed == 0 ? QString() : QStringLiteral("Some cells had errors - check individual cell results above")});
            hasResults_ = true;
            host_.resultsChanged();
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self || !host_.isShown())
        co_return;
    if (!failure.isEmpty()) {
        host_.showSnackBar(QStringLiteral("스크립트 실행 중 오류가 발생했습니다: ") + failure, 4s, SnackTone::Failure);
        co_return;
    }
    // Reached after failed cells too, since the cells that worked may have changed variables, but
    // not after an exception ended the run.
    if (VariablesDisplay* variables = python_.variablesController()) {
        // The refresh outlives this coroutine, so it holds a guarded pointer and does nothing if
        // the panel is gone after the delay.
        QPointer<VariablesDisplay> controller(variables);
        async::runDetached(
            [controller]() -> QCoro::Task<> {
                co_await QCoro::sleepFor(100ms);
                if (controller)
                    co_await controller->refreshVariables();
            },
            "variables refresh");
    }
    host_.showSnackBar(anyFailed ? QStringLiteral("일부 셀에서 오류가 발생했습니다. 결과를 확인하세요.")
                                 : QStringLiteral("모든 스크립트가 성공적으로 실행되었습니다."),
                       4s, anyFailed ? SnackTone::Failure : SnackTone::Success);
}

// Gives back each child of the root, whether or not the dependency ordering could place it. If
// calculateExecutionOrder() returns only A for the children A, B, C, the result is A, B, C.
QList<ScriptNodePtr> ScenarioRunner::getExecutionOrderedScripts(const ScriptNode& rootNode)
{
    const QList<ScriptNodePtr> children = rootNode.children;
    QList<ScriptNodePtr> order = ScriptNode::calculateExecutionOrder(children);
    // Nodes the ordering left out (on a cycle, after one) come last, in children order.
    for (const ScriptNodePtr& node : children) {
        if (!order.contains(node))
            order.append(node);
    }
    QStringList labels;
    for (const ScriptNodePtr& node : order)
        labels.append(nodeLabel(*node));
    vlog::info("Total nodes: ", order.size());
    vlog::info("Order: ", labels.join(QStringLiteral(" -> ")));
    for (const ScriptNodePtr& node : order) {
        if (!node->nextNodes.isEmpty())
            vlog::info(node->name, " connects to: ", node->nextNodes.join(QStringLiteral(", ")));
    }
    return order;
}

// Returns one result per cell, in cell order, blank ones included; the list is shorter only when
// the runner disappears midway.
QCoro::Task<QList<RunResult>> ScenarioRunner::executeCustomScript(ScriptNodePtr node)
{
    QPointer<ScenarioRunner> self(this);
    // Outside the per-cell try: a session that fails to start by throwing is no cell error but
    // goes up to executeScripts() and ends the run.
    co_await python_.session().start();
    QList<RunResult> results;
    // Remembers whether a cell put up the progress display, so a node with only blank cells does
    // not close one it never opened.
    bool shown = false;
    const qsizetype n = node->customScriptCells.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString code = node->customScriptCells[i];
        const qsizetype k = i + 1;
        if (code.trimmed().isEmpty()) {
            results.append({emptyCellOutput, QString()});
            continue;
        }
        // The mode list may be shorter than the cell list. With three cells and one stored mode,
        // the second and third run inline.
        const QString mode = i < node->customScriptExecutionModes.size() ? node->customScriptExecutionModes[i]
                                                                         : inlineModeText;
        // The pip test wins over the stored mode, so an install is never launched detached.
        // Otherwise the stored mode or the code itself can ask for a detached run, which means a
        // cell marked inline may still be detached.
        const bool pip = isPipInstallCommand(code);
        const bool detached =
            !pip && (mode == subprocessModeText || inferExecutionModeForCode(code) == PythonExecutionMode::Subprocess);
        if (host_.isShown()) {
            PackageInstallProgress progress;
            progress.message = (detached ? QStringLiteral("Launching (detached) Cell %1/%2...")
                                         : QStringLiteral("Executing Cell %1/%2..."))
                                   .arg(k)
                                   .arg(n);
            // Counts the cell about to run, blank ones included: of four cells the first shows
            // 0.25 and the last 1.0 while it is still running.
            progress.fraction = double(k) / double(n);
            host_.showProgress(progress);
            shown = true;
        }
        RunResult result;
        // An exception becomes this cell's error, so the loop goes on to the next cell.
        try {
            if (detached)
                result = co_await launchDetachedProcessCell(code);
            else if (pip)
                result = co_await runPipCommand(code);
            else
                result = co_await python_.executePythonCodeInGlobalSession(code);
            if (result.output.isEmpty())
                result.output = noOutput;
        } catch (const std::exception& e) {
            result = {QString(), QStringLiteral("Error executing Cell %1: ").arg(k) + errorText(e)};
        }
        results.append(result);
        if (cellPause_.count() > 0)
            co_await QCoro::sleepFor(cellPause_);
        // With the runner gone, the results so far go back and no further cell is started.
        if (!self)
            co_return results;
    }
    if (shown && host_.isShown())
        host_.closeProgress();
    co_return results;
}

// Installs the named packages one after another and reports on them together. A failed package
// does not stop the rest: if a installs and b fails, the output has a line for each and the error
// is "Failed packages: b".
QCoro::Task<RunResult> ScenarioRunner::runPipCommand(QString code)
{
    const QStringList names = extractPackageNames(code);
    if (names.isEmpty())
        co_return RunResult{QString(), QStringLiteral("Invalid pip command format")};
    if (!co_await host_.confirmPackageInstall(names))
        co_return RunResult{QString(), QStringLiteral("Installation cancelled by user.")};
    QString report;
    QStringList failed;
    bool showedProgress = false;
    for (const QString& name : names) {
        try {
            // Called for output lines while installPackage() is awaited. It sets showedProgress by
            // reference, which works because the coroutine's frame outlives that await.
            const std::function<void(const QString&)> onOutput = [this, name, &showedProgress](const QString& line) {
                if (!host_.isShown())
                    return;
                PackageInstallProgress progress;
                progress.message = QStringLiteral("pip install ") + name;
                // A fixed halfway mark, as the lines carry no measured amount; only the status
                // text changes.
                progress.fraction = 0.5;
                progress.status = line;
                host_.showProgress(progress);
                showedProgress = true;
            };
            co_await python_.environments().installPackage(name, onOutput);
            report += QStringLiteral("Successfully installed ") + name + QLatin1Char('\n');
        } catch (const std::exception& e) {
            report += QStringLiteral("Failed to install ") + name + QStringLiteral(": ") + errorText(e) + QLatin1Char('\n');
            failed.append(name);
        }
    }
    // The install's own progress goes with it, whether it worked or not; a script run shows its next cell's.
    if (showedProgress)
        host_.closeProgress();
    co_return RunResult{report.trimmed(),
                        failed.isEmpty() ? QString() : QStringLiteral("Failed packages: ") + failed.join(QStringLiteral(", "))};
}

// The result tells only whether the process started. What the script prints later goes to the log,
// and its end is announced by detachedExited().
QCoro::Task<RunResult> ScenarioRunner::launchDetachedProcessCell(QString code)
{
    try {
        VirtualEnvironment* environment = co_await python_.environments().getVirtualEnvironment();
        const DetachedScript prepared = writeDetachedScript(*environment, code, QStringLiteral("vantorel_detached_"));
        const QString folderPath = prepared.folder;
        const QString script = prepared.script;
        // Nobody holds the run: it deletes itself when it ends, also after the screen is gone.
        auto* child = new platform::ChildProcess(prepared.spec);
        QPointer<ScenarioRunner> self(this);
        // Connected before start(), with the child itself as context, so logging covers early
        // output and does not depend on the runner.
        connect(child, &platform::ChildProcess::chunk, child, [](platform::Channel channel, const QString& text) {
            vlog::info(channel == platform::Channel::Stdout ? "Detached stdout: " : "Detached stderr: ", text);
        });
        connect(child, &platform::ChildProcess::decodeError, child, [](platform::Channel channel, const QString& m) {
            vlog::warn(channel == platform::Channel::Stdout ? "Detached stdout error: " : "Detached stderr error: ", m);
        });
        try {
            co_await child->start();
        } catch (...) {
            // No finished handler is connected yet, so a failed start must free the child and its
            // folder here. The rethrow lets the outer catch word the error.
            child->deleteLater();
            QDir(folderPath).removeRecursively();
            throw;
        }
        // Read once after the start, so the message to the user and the later signal carry the
        // same number.
        const qint64 pid = child->pid();
        connect(child, &platform::ChildProcess::finished, child, [self, child, script, folderPath, pid](int exitCode) {
            vlog::info("Detached process exited with ", exitCode);
            QFile::remove(script);
            if (QDir(folderPath).exists() && !QDir(folderPath).removeRecursively())
                vlog::warn("Error cleaning detached temp files: ", folderPath);
            // Deferred, because the child is still emitting the signal that runs this handler.
            child->deleteLater();
            // Cleanup above runs regardless; only the signal needs the runner to be alive.
            if (self)
                emit self->detachedExited(pid, exitCode);
        });
        co_return RunResult{QStringLiteral("Detached process started (PID %1). Close the spawned window or stop the "
                                           "process manually when finished.")
                                .arg(pid),
                            QString()};
    } catch (const std::exception& e) {
        co_return RunResult{QString(), QStringLiteral("Failed to start detached process: ") + errorText(e)};
    }
}

} // namespace vantorel::automation
