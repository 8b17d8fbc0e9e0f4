#pragma once

#include "features/automation/models/code_cell.h"
#include "features/automation/models/run_result.h"
#include "features/automation/models/script_node.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation {

class AssistantDrawerHandle;
class CellCard;
class EnhancedChatDrawer;
class VirtualEnvironmentManager;
struct DetachedExecution;

// The session the panel's inline cells run in, lent by the scenario screen:
// its interpreter session, or tablerun in secure mode.
struct CellSession {
    std::function<QCoro::Task<RunResult>(QString)> execute;
    // Package commands: the screen's installs, which ask first.
    std::function<QCoro::Task<RunResult>(QString)> installPackages;
    std::function<bool()> isActive;
    std::function<QCoro::Task<>()> start;
    // Restart: the session's variables are removed.
    std::function<QCoro::Task<>()> clearVariables;
    // Inline stop: the request under way is interrupted.
    std::function<void()> interrupt;
};

// What a run of a cell (or of the assistant's code, index -1) ended with.
struct ExecutionResult {
    int cellIndex = -1;
    std::optional<QString> error;
};

// The side panel that writes or edits one custom script: its name and its
// cells, each run inline in the lent session, as a package install or
// detached in a process of its own with live output. "Save"/"Update" hands
// the node to the screen; "Save to Cloud" stores it as a saved script.
// Closing it ends its detached processes.
class CustomScriptEditPanel : public QWidget {
    Q_OBJECT
public:
    CustomScriptEditPanel(state::ProviderContainer& container, ScriptNodePtr editingNode,
                          std::function<void(ScriptNodePtr)> onSave, std::function<void()> onClose,
                          VirtualEnvironmentManager& environments, CellSession session, bool isSecureMode,
                          QWidget* parent = nullptr);
    ~CustomScriptEditPanel() override;

    const ScriptNodePtr& editingNode() const { return editingNode_; }
    const QList<CodeCellPtr>& cells() const { return cells_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    bool isSessionActive() const;
    // The session's state changed: the badge follows.
    void refreshSessionBadge();
    CellCard* card(int index) const;

    // Cells.
    void addCell();
    void removeCell(int index);
    void onReorderCells(int oldIndex, int newIndex);
    QCoro::Task<> executeCell(int index);
    QCoro::Task<> executeAllCells();
    void stopInlineExecution(int index);
    void stopDetachedExecution(const CodeCellPtr& cell);
    QCoro::Task<> restartPythonSession();
    bool hasDetachedRun(const CodeCellPtr& cell) const;

    // Into the scenario, and into the cloud library.
    void saveScript();
    QCoro::Task<> saveToSupabase();
    bool isSaving() const { return isSaving_; }

    // What the assistant drawer uses.
    QStringList getCurrentCells() const;
    void onCreateNewCell(const QString& code);
    void onUpdateCell(int index, const QString& code);
    void onExecuteCell(int index);
    QCoro::Task<QString> onExecuteCode(QString code);

    // The assistant drawer beside the cells: "AI Assistant" opens it, its own close closes it.
    void toggleChatDrawer();
    EnhancedChatDrawer* chatDrawer() const;
    double chatDrawerWidth() const { return chatDrawerWidth_; }

    // The delay between cells of Run All.
    void setRunAllPause(std::chrono::milliseconds pause) { runAllPause_ = pause; }

signals:
    // The executionResultStream: every run's end.
    void executionResult(vantorel::automation::ExecutionResult result);

private:
    void initializeCells();
    void rebuildCells();
    void refreshCell(const CodeCellPtr& cell);
    void finishCell(const CodeCellPtr& cell, int index);
    QCoro::Task<> runInline(CodeCellPtr cell, bool package);
    QCoro::Task<> runCellDetached(CodeCellPtr cell, int index);
    QCoro::Task<> watchDetachedExit(CodeCellPtr cell, std::shared_ptr<DetachedExecution> run);
    void stopAllDetachedExecutions();
    std::optional<QString> signedInUser() const;
    void showMessage(const QString& text, std::chrono::milliseconds duration);

    state::ProviderContainer& container_;
    ScriptNodePtr editingNode_;
    std::function<void(ScriptNodePtr)> onSave_;
    std::function<void()> onClose_;
    VirtualEnvironmentManager& environments_;
    CellSession session_;
    bool isSecureMode_;

    QHBoxLayout* drawerRow_;
    QToolButton* aiAssistantButton_;
    QPointer<EnhancedChatDrawer> chatDrawer_;
    QPointer<AssistantDrawerHandle> chatDrawerHandle_;
    double chatDrawerWidth_ = 300; // kept between openings
    QLabel* badge_;
    QLineEdit* name_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QPushButton* cloudButton_;
    QList<CodeCellPtr> cells_;
    QList<CellCard*> cards_;
    std::optional<QString> lastError_;
    bool isSaving_ = false;
    // The registered run of each cell: only it writes the cell.
    QHash<const CodeCell*, quint64> inlineRuns_;
    QHash<const CodeCell*, std::shared_ptr<DetachedExecution>> detached_;
    quint64 runCounter_ = 0;
    std::chrono::milliseconds runAllPause_{100};
};

} // namespace vantorel::automation
