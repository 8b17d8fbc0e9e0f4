// The action blocks of a general answer, carried out one after another on
// the cell editor. Writing and reading cells happens at once; a run of a cell
// or of loose code, and a package install, waits as a pending entry until the
// user presses its button.

#include "features/automation/view_models/assistant/enhanced_chat_drawer_state.h"

#include "core/error_text.h"
#include "core/log.h"
#include "features/automation/models/code_cell.h"
#include "features/automation/view_models/assistant/drawer_editor.h"

#include <QCoroTimer>

namespace vantorel::automation::assistant {

using command::ChatEntry;
using namespace std::chrono_literals;

namespace {

QString descriptionPart(const CodeAction& action)
{
    return action.description ? QStringLiteral(": ") + *action.description : QString();
}

// An index the editor can be handed: one outside the int range names no cell.
int editorIndex(qint64 index) { return index >= 0 && index <= std::numeric_limits<int>::max() ? int(index) : -1; }

// An install is recognised before the kind is looked at, so the user sees package names whether
// the command came from a cell or as loose code. The cell number is shown counted from 1, though
// the index is 0-based.
QString pendingText(const PendingRun& run)
{
    if (run.isInstall())
        return QStringLiteral("📦 Packages to install: ") + run.packages.join(QStringLiteral(", "));
    if (run.kind == ActionKind::ExecuteCell)
        return QStringLiteral("⏸️ Cell %1 is ready to run").arg(run.cellIndex + 1);
    return QStringLiteral("⏸️ Code ready to run:\n```python\n") + run.code + QStringLiteral("\n```");
}

} // namespace

// Blocks run strictly in sequence, and one that fails is reported in the chat without stopping
// those after it. A block that decodes to no action passes without a message.
QCoro::Task<> EnhancedChatDrawerState::processCodeActions(QString answer)
{
    // A copy held in the coroutine's own frame. After a suspension the drawer state may be gone,
    // so this copy is asked before any member is touched again.
    const auto life = life_;
    const QList<QString> blocks = findActionBlocks(answer);
    for (const QString& block : blocks) {
        isProcessingCodeActions_ = true;
        emit changed();
        QString failure;
        try {
            const std::optional<CodeAction> action = codeActionOf(decodeActionBlock(block));
            if (action)
                co_await carryOut(*action);
        } catch (...) {
            // The handler only stores the text. Reporting it uses members, which has to wait until
            // the life check below has passed.
            failure = errorText(std::current_exception());
        }
        if (!*life)
            co_return;
        if (failure.isEmpty()) {
            // The short pause returns to the event loop between blocks. The state can be destroyed
            // meanwhile, hence the second life check.
            co_await QCoro::sleepFor(100ms);
            if (!*life)
                co_return;
        } else {
            vlog::warn("Error processing code action: ", failure);
            vlog::warn("Original JSON string: ", block);
            addSystemMessage(QStringLiteral("❌ Error processing code action: ") + failure);
            addSystemMessage(QStringLiteral("💡 Tip: Please use proper JSON format with escaped quotes for multi-line code."));
        }
        isProcessingCodeActions_ = false;
        emit changed();
    }
}

QCoro::Task<> EnhancedChatDrawerState::carryOut(CodeAction action)
{
    switch (action.kind) {
    case ActionKind::CreateCell: {
        const QStringList cells = editor_.getCurrentCells();
        qsizetype blank = -1;
        // Finds the first blank cell and stops there. For cells "x = 1", "" and " ", blank becomes
        // 1 on the second pass, the loop ends, and the message names cell 2.
        for (qsizetype i = 0; i < cells.size() && blank < 0; ++i)
            blank = cells[i].trimmed().isEmpty() ? i : -1;
        if (blank >= 0) {
            editor_.onUpdateCell(int(blank), action.code);
            addSystemMessage(QStringLiteral("✅ Added code to existing empty cell %1").arg(blank + 1) + descriptionPart(action));
        } else {
            editor_.onCreateNewCell(action.code);
            addSystemMessage(QStringLiteral("✅ Created new code cell") + descriptionPart(action));
        }
        break;
    }
    case ActionKind::FixCell:
        editor_.onUpdateCell(editorIndex(action.cellIndex), action.code);
        addSystemMessage(QStringLiteral("🔧 Fixed cell %1").arg(action.cellIndex + 1) + descriptionPart(action));
        break;
    case ActionKind::ReadCell: {
        const QStringList cells = editor_.getCurrentCells();
        // The index comes from the model and may lie anywhere in the 64-bit range, so it is
        // checked against the current cells before it is used on the list.
        if (action.cellIndex >= 0 && action.cellIndex < cells.size())
            addSystemMessage(QStringLiteral("📖 Cell %1 content:\n```python\n").arg(action.cellIndex + 1) + cells[action.cellIndex] +
                             QStringLiteral("\n```"));
        else
            addSystemMessage(QStringLiteral("❌ Cell %1 not found or is empty").arg(action.cellIndex + 1));
        break;
    }
    case ActionKind::ExecuteCell: {
        // Assistant-written code runs only when the user says so.
        PendingRun run;
        run.kind = ActionKind::ExecuteCell;
        run.cellIndex = action.cellIndex;
        const QStringList cells = editor_.getCurrentCells();
        // The range check must come first, because the pip test reads the cell. For an index
        // outside the cells, packages stays empty and the entry is still added as a plain cell
        // run.
        if (action.cellIndex >= 0 && action.cellIndex < cells.size() && CodeCell::isPipCommand(cells[action.cellIndex]))
            run.packages = CodeCell::extractPackageNames(cells[action.cellIndex]);
        addPendingRun(run);
        break;
    }
    case ActionKind::ExecuteCode: {
        PendingRun run;
        run.kind = ActionKind::ExecuteCode;
        // Loose code has no cell to go back to, so the run itself carries the text until the
        // button is pressed. For a pip command the package names are added for display, and the
        // code is kept as well.
        run.code = action.code;
        if (CodeCell::isPipCommand(action.code))
            run.packages = CodeCell::extractPackageNames(action.code);
        addPendingRun(run);
        break;
    }
    }
    co_return;
}

void EnhancedChatDrawerState::addPendingRun(PendingRun run)
{
    // The id ties the chat message to its entry in pendingRuns_, and it is what skipPending and
    // runPending are called with.
    const int id = nextPendingId_++;
    // The text has to be made before the next line moves run into the map.
    const QString text = pendingText(run);
    pendingRuns_.insert(id, std::move(run));
    messages_.append(ChatEntry().with(systemKey, text).with(pendingKey, id));
    emit changed();
    emit scrollToBottomRequested(false, false);
}

void EnhancedChatDrawerState::skipPending(int id)
{
    const auto found = pendingRuns_.find(id);
    // Only a waiting entry can be skipped; an unknown id, or a run already started, finished or
    // skipped, is left as it is. The skipped entry stays in the map, so a later runPending finds
    // it and returns.
    if (found == pendingRuns_.end() || found->status != PendingRun::Status::waiting)
        return;
    found->status = PendingRun::Status::skipped;
    emit changed();
}

QCoro::Task<> EnhancedChatDrawerState::runPending(int id)
{
    const auto life = life_;
    const auto found = pendingRuns_.find(id);
    if (found == pendingRuns_.end() || found->status != PendingRun::Status::waiting)
        co_return;
    // Set before anything is awaited, so a second press during the run, or a skip, finds the entry
    // no longer waiting and does nothing.
    found->status = PendingRun::Status::running;
    // A copy, because the map may change while the code runs, which would leave the iterator and
    // the entry behind it invalid.
    const PendingRun run = *found;
    emit changed();
    if (run.kind == ActionKind::ExecuteCell) {
        // The run's own result line follows from the editor when it ends.
        addSystemMessage(QStringLiteral("▶️ Executing cell %1...").arg(run.cellIndex + 1));
        // editorIndex guards the narrowing to int: a plain cast would turn 4294967296 into 0 and
        // run the first cell, whereas here it becomes -1.
        editor_.onExecuteCell(editorIndex(run.cellIndex));
    } else {
        addSystemMessage(run.isInstall() ? QStringLiteral("📦 Installing packages...") : QStringLiteral("⚡ Executing code..."));
        const QString outcome = co_await editor_.onExecuteCode(run.code);
        if (!*life)
            co_return;
        addSystemMessage(QStringLiteral("📤 Execution result: ") + outcome);
    }
    // Looked up afresh, since the entry may have been removed during the wait. A cell run is
    // marked done once it is handed to the editor, loose code only after its outcome has arrived.
    if (const auto done = pendingRuns_.find(id); done != pendingRuns_.end()) {
        done->status = PendingRun::Status::done;
        emit changed();
    }
}

} // namespace vantorel::automation::assistant
