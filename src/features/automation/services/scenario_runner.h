#pragma once

#include "features/automation/models/run_result.h"
#include "features/automation/models/script_node.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>

namespace vantorel::automation {

class ScenarioHost;
class ScenarioPython;

// One entry of the results dialog.
struct ScriptResult {
    QString scriptName;
    QString output;
    QString error;
    bool operator==(const ScriptResult&) const = default;
};

// The scenario screen's Run: every script node in dependency order, cell by
// cell, each to a package install, a detached run or the session (tablerun
// in secure mode). One run at a time.
class ScenarioRunner : public QObject {
    Q_OBJECT
public:
    ScenarioRunner(ScenarioHost& host, ScenarioPython& python, QObject* parent = nullptr);

    // The pause after each non-empty cell.
    void setCellPause(std::chrono::milliseconds pause) { cellPause_ = pause; }

    QCoro::Task<> executeScripts(ScriptNodePtr rootNode);
    bool isRunning() const { return running_; }

    static QList<ScriptNodePtr> getExecutionOrderedScripts(const ScriptNode& rootNode);
    QCoro::Task<QList<RunResult>> executeCustomScript(ScriptNodePtr node);
    // Asks first through the host; refused, nothing is installed.
    QCoro::Task<RunResult> runPipCommand(QString code);
    // Starts the code in its own interpreter and returns at once.
    QCoro::Task<RunResult> launchDetachedProcessCell(QString code);

    const QList<ScriptResult>& scriptResults() const { return scriptResults_; }
    bool hasResults() const { return hasResults_; }
    // The results dialog's close button, and Clear Scenario.
    void clearResults();

signals:
    // A detached run ended (its files are gone by then).
    void detachedExited(qint64 pid, int exitCode);

private:
    void append(ScriptResult result);

    ScenarioHost& host_;
    ScenarioPython& python_;
    QList<ScriptResult> scriptResults_;
    bool hasResults_ = false;
    bool running_ = false;
    std::chrono::milliseconds cellPause_{100};
};

} // namespace vantorel::automation
