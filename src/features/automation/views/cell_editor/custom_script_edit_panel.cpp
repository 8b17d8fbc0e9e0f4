/*
 * Runs and edits a script made of code cells, kept as shared CodeCell objects with one card each
 * at the same position. An inline run waits on the shared Python session; a detached run starts a
 * child process from a written script and is followed by a separate watcher. Both end in
 * finishCell, which refreshes the card and reports the result. As coroutines can outlive the
 * panel, a stop or a newer run, they check a QPointer to the panel and their entry in inlineRuns_
 * or detached_ after waiting. Saving goes to the screen's callback or to the cloud view model.
 */
#include "features/automation/views/cell_editor/custom_script_edit_panel.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/automation/services/detached_script.h"
#include "core/error_text.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "features/automation/view_models/custom_script_view_model.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/cell_editor/assistant_style.h"
#include "features/automation/views/cell_editor/cell_card.h"
#include "features/automation/views/cell_editor/code_editor.h"
#include "features/automation/views/cell_editor/script_save_dialog.h"
#include "platform/processes/child_process.h"

#include <QCoroTimer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;
using namespace std::chrono_literals;


// One detached process of a cell with everything it printed so far.
struct DetachedExecution {
    // Null until the environment is ready and the script is written, so a stop can arrive while
    // there is nothing to kill.
    std::unique_ptr<platform::ChildProcess> process;
    QString tempDirectory;
    QString scriptFile;
    QString stdoutBuffer;
    QString stderrBuffer;
    // Set before the kill, so that the start, the output handler and the exit watcher can tell a
    // requested stop from a failure.
    bool stopRequested = false;

    // Removes the run's files; a failure is logged and the run still ends.
    void dispose()
    {
        if (!scriptFile.isEmpty() && QFile::exists(scriptFile) && !QFile::remove(scriptFile))
            vlog::warn("[CellEditor] could not delete ", scriptFile);
        // The check for an empty path matters: QDir takes an empty path as the current directory,
        // which would then be deleted. A run that never got its files has empty paths here.
        if (!tempDirectory.isEmpty() && QDir(tempDirectory).exists() && !QDir(tempDirectory).removeRecursively())
            vlog::warn("[CellEditor] could not delete ", tempDirectory);
    }
};

namespace {

// Stands in for empty output. The output box hides on blank text, so a silent run would otherwise
// leave no trace.
const QString noOutputText = QStringLiteral("(실행 완료 - 출력 없음)");

// Does not trim: text of spaces alone stays a value, so callers trim first where that matters.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The list of cards; a card's handle dropped on it moves the card.
class CellList : public QWidget {
public:
    CellList(CustomScriptEditPanel* panel, QWidget* parent) : QWidget(parent), panel_(panel) { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        // Only drags that carry a card are let in.
        if (event->mimeData()->hasFormat(QString::fromLatin1(cellMimeType)))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        // Unreadable data becomes 0. The number is only compared with the addresses of this
        // panel's cards, so a card of another panel matches none and is ignored.
        const quintptr source = event->mimeData()->data(QString::fromLatin1(cellMimeType)).toULongLong();
        int from = -1;
        // The slot is the gap to drop into, from 0 before the first card to the number of cards
        // after the last. With card centres at 50, 150 and 250, a drop at 170 gives slot 2.
        int slot = 0;
        for (int i = 0; i < panel_->cells().size(); ++i) {
            CellCard* card = panel_->card(i);
            if (quintptr(card) == source)
                from = i;
            if (card && event->position().y() > card->geometry().center().y())
                slot = i + 1;
        }
        event->acceptProposedAction();
        // The gaps directly before and after the dragged card leave it where it is, so they are
        // skipped. The move waits for the next turn of the event loop, after the drop handler has
        // returned, and the guarded pointer covers a panel closed by then.
        if (from >= 0 && slot != from && slot != from + 1)
            QTimer::singleShot(0, panel_, [p = QPointer(panel_), from, slot] {
                if (p)
                    p->onReorderCells(from, slot);
            });
    }

private:
    CustomScriptEditPanel* panel_;
};

QPushButton* textButton(QWidget* parent, const QString& name, const QString& text, const QColor& background)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                         "padding: 7px 14px; } QPushButton:disabled { background: %2; }")
                              .arg(style::css(background), style::css(style::grey700)));
    return button;
}

} // namespace

// A null editingNode means a new script. The container and the environment manager are kept by
// reference, so both must outlive the panel. The close and save callbacks are called without a
// check, so they must be set.
CustomScriptEditPanel::CustomScriptEditPanel(state::ProviderContainer& container, ScriptNodePtr editingNode,
                                             std::function<void(ScriptNodePtr)> onSave, std::function<void()> onClose,
                                             VirtualEnvironmentManager& environments, CellSession session,
                                             bool isSecureMode, QWidget* parent)
    : QWidget(parent), container_(container), editingNode_(std::move(editingNode)), onSave_(std::move(onSave)),
      onClose_(std::move(onClose)), environments_(environments), session_(std::move(session)),
      isSecureMode_(isSecureMode)
{
    setObjectName(QStringLiteral("customScriptEditPanel"));
    // Without this attribute a QWidget subclass does not paint the background from its style
    // sheet.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#customScriptEditPanel { background: %1; } QLabel { color: white; }")
                      .arg(style::css(style::grey900)));
    drawerRow_ = new QHBoxLayout(this);
    drawerRow_->setContentsMargins(0, 0, 0, 0);
    drawerRow_->setSpacing(0);
    auto* editorColumn = new QWidget(this);
    drawerRow_->addWidget(editorColumn, 1);
    auto* column = new QVBoxLayout(editorColumn);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* codeIcon = new QLabel(this);
    icons::setLabelIcon(codeIcon, icons::material::code, 22, style::blue200);
    header->addWidget(codeIcon);
    auto* title = new QLabel(editingNode_ ? QStringLiteral("Edit Python Script") : QStringLiteral("Create Python Script"),
                             this);
    title->setObjectName(QStringLiteral("panelTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    header->addWidget(title);
    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("sessionBadge"));
    header->addWidget(badge_);
    header->addStretch();
    aiAssistantButton_ = new QToolButton(this);
    aiAssistantButton_->setObjectName(QStringLiteral("aiAssistant"));
    aiAssistantButton_->setToolTip(QStringLiteral("AI Assistant"));
    aiAssistantButton_->setIcon(icons::icon(style::assistant::glyphs::sparkles, style::blue200));
    aiAssistantButton_->setAutoRaise(true);
    connect(aiAssistantButton_, &QToolButton::clicked, this, &CustomScriptEditPanel::toggleChatDrawer);
    header->addWidget(aiAssistantButton_);
    auto* closeButton = new QToolButton(this);
    closeButton->setObjectName(QStringLiteral("closePanel"));
    closeButton->setToolTip(QStringLiteral("Close Panel"));
    closeButton->setIcon(icons::icon(icons::material::close, Qt::white));
    closeButton->setAutoRaise(true);
    connect(closeButton, &QToolButton::clicked, this, [this] { onClose_(); });
    header->addWidget(closeButton);
    column->addLayout(header);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("scriptName"));
    name_->setPlaceholderText(QStringLiteral("Script Name"));
    name_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: white; border: 1px solid %2; "
                                        "border-radius: 6px; padding: 6px; }")
                             .arg(style::css(style::grey800), style::css(style::grey700)));
    name_->setText(editingNode_ ? editingNode_->name : QStringLiteral("Custom Script"));
    column->addWidget(name_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    list_ = new CellList(this, scroll);
    list_->setObjectName(QStringLiteral("cellList"));
    list_->setStyleSheet(QStringLiteral("QWidget#cellList { background: %1; }").arg(style::css(style::grey900)));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(10);
    // The stretch stays the last item and pushes the cards to the top; rebuildCells inserts them
    // before it.
    listLayout_->addStretch();
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    auto* runRow = new QHBoxLayout;
    runRow->addStretch();
    QPushButton* add = textButton(this, QStringLiteral("addCell"), QStringLiteral("Add Cell"), style::grey700);
    QPushButton* runAll = textButton(this, QStringLiteral("runAll"), QStringLiteral("Run All"), style::green);
    QPushButton* restart = textButton(this, QStringLiteral("restartCells"), QStringLiteral("Restart"), style::orange);
    runRow->addWidget(add);
    runRow->addWidget(runAll);
    runRow->addWidget(restart);
    runRow->addStretch();
    column->addLayout(runRow);
    auto* saveRow = new QHBoxLayout;
    cloudButton_ = textButton(this, QStringLiteral("saveToCloud"), QStringLiteral("Save to Cloud"), style::blue700);
    cloudButton_->setIcon(icons::icon(style::glyphs::cloudUpload, Qt::white));
    saveRow->addWidget(cloudButton_);
    saveRow->addStretch();
    QPushButton* cancel = textButton(this, QStringLiteral("cancelPanel"), QStringLiteral("Cancel"), style::grey700);
    QPushButton* save = textButton(this, QStringLiteral("saveScript"),
                                   editingNode_ ? QStringLiteral("Update") : QStringLiteral("Save"), style::blue);
    saveRow->addWidget(cancel);
    saveRow->addWidget(save);
    column->addLayout(saveRow);

    connect(add, &QPushButton::clicked, this, &CustomScriptEditPanel::addCell);
    // A click handler can't wait for a coroutine, so it is started on its own. The same holds for
    // Restart and Save to Cloud below.
    connect(runAll, &QPushButton::clicked, this, [this] { async::runDetached([this] { return executeAllCells(); }, "Run All"); });
    connect(restart, &QPushButton::clicked, this,
            [this] { async::runDetached([this] { return restartPythonSession(); }, "restart"); });
    connect(cloudButton_, &QPushButton::clicked, this,
            [this] { async::runDetached([this] { return saveToSupabase(); }, "Save to Cloud"); });
    connect(cancel, &QPushButton::clicked, this, [this] { onClose_(); });
    connect(save, &QPushButton::clicked, this, &CustomScriptEditPanel::saveScript);

    vlog::info("[CellEditor] ", editingNode_ ? "edit mode: " : "create mode", editingNode_ ? editingNode_->id : QString());
    // The cells must exist first, because rebuildCells makes the cards from them.
    initializeCells();
    rebuildCells();
    refreshSessionBadge();
    // The environment and the session are made ready in the background.
    QPointer<CustomScriptEditPanel> self(this);
    async::runDetached(
        [self, this]() -> QCoro::Task<> {
            // A failed environment is only logged, and the session is still given its chance to
            // start.
            try {
                co_await environments_.getPythonPath();
            } catch (const std::exception& e) {
                vlog::warn("[CellEditor] environment: ", e.what());
            }
            // The panel may have been closed during the wait, so self is tested before a member is
            // touched.
            if (self && session_.start && !session_.isActive())
                co_await session_.start();
            if (self)
                refreshSessionBadge();
        },
        "cell editor start");
}

// Stopping refreshes cards, so it happens here in the body, while the members and child widgets
// still exist. It does not wait for the processes: a watcher holds its own share of the run and
// deletes the run's files once the exit arrives.
CustomScriptEditPanel::~CustomScriptEditPanel()
{
    inlineRuns_.clear();
    stopAllDetachedExecutions();
}

// An empty id means that nobody is signed in.
std::optional<QString> CustomScriptEditPanel::signedInUser() const
{
    const QString id = container_.read(common::signedInUserIdProvider);
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

void CustomScriptEditPanel::showMessage(const QString& text, std::chrono::milliseconds duration)
{
    common::showSnackBar(this, text, duration);
}

// A session without an isActive function counts as inactive.
bool CustomScriptEditPanel::isSessionActive() const { return session_.isActive && session_.isActive(); }

void CustomScriptEditPanel::refreshSessionBadge()
{
    const bool active = isSessionActive();
    badge_->setText(active ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 4px; padding: 1px 8px; "
                                         "font-size: 11px; }")
                              .arg(style::css(active ? style::green : style::red)));
}

// Returns null for a position outside the list, so callers that loop over the cells must check it.
CellCard* CustomScriptEditPanel::card(int index) const
{
    return index >= 0 && index < cards_.size() ? cards_[index] : nullptr;
}

// Fills the list from the edited node, or with one empty cell, so the panel starts with at least
// one.
void CustomScriptEditPanel::initializeCells()
{
    if (editingNode_ && !editingNode_->customScriptCells.isEmpty()) {
        const QStringList& codes = editingNode_->customScriptCells;
        const QStringList& modes = editingNode_->customScriptExecutionModes;
        for (qsizetype i = 0; i < codes.size(); ++i) {
            // The list of modes may be shorter than the list of codes; a cell without a stored
            // mode is judged by its code alone. Code that is recognised as needing its own process
            // becomes detached even if it was stored as inline.
            const bool detached = (i < modes.size() && modes[i] == subprocessModeText) ||
                                  inferExecutionModeForCode(codes[i]) == PythonExecutionMode::Subprocess;
            cells_.append(std::make_shared<CodeCell>(codes[i], detached ? PythonExecutionMode::Subprocess
                                                                        : PythonExecutionMode::Inline));
        }
        return;
    }
    cells_.append(std::make_shared<CodeCell>(QString(), PythonExecutionMode::Inline));
}

// Brings the cards in line with the cells after a cell was added, removed or moved. Afterwards
// cards_[i] belongs to cells_[i], which refreshCell and onUpdateCell rely on.
void CustomScriptEditPanel::rebuildCells()
{
    // Keep the cards of cells that stay (their editors keep focus and undo).
    QHash<const CodeCell*, CellCard*> existing;
    for (CellCard* card : std::as_const(cards_))
        existing.insert(card->cell().get(), card);
    QList<CellCard*> next;
    for (const CodeCellPtr& cell : std::as_const(cells_)) {
        // Taking a card out of the map marks it as still used, so what remains afterwards belongs
        // to removed cells. Going from A, B, C to A, C leaves only B to delete.
        CellCard* card = existing.take(cell.get());
        if (!card) {
            CellCardActions actions;
            // A card outlives moves of its cell, so its position is looked up when the action
            // fires. An index captured here would go stale after the first reorder.
            const auto indexOf = [this](CodeCell* c) {
                for (int i = 0; i < cells_.size(); ++i)
                    if (cells_[i].get() == c)
                        return i;
                return -1;
            };
            actions.run = [this, indexOf](CodeCell* c) {
                const int i = indexOf(c);
                if (i >= 0)
                    onExecuteCell(i);
            };
            actions.stopInline = [this, indexOf](CodeCell* c) { stopInlineExecution(indexOf(c)); };
            actions.stopDetached = [this, indexOf](CodeCell* c) {
                const int i = indexOf(c);
                if (i >= 0)
                    stopDetachedExecution(cells_[i]);
            };
            actions.remove = [this, indexOf](CodeCell* c) {
                const int i = indexOf(c);
                // Removing the cell deletes the card whose button is still sending its click, so
                // it waits for the next turn of the event loop. An index of -1 is dropped by the
                // range check in removeCell.
                QTimer::singleShot(0, this, [this, i] { removeCell(i); });
            };
            actions.modeChanged = [this, indexOf](CodeCell* c) {
                const int i = indexOf(c);
                if (i >= 0)
                    refreshCell(cells_[i]);
            };
            card = new CellCard(cell, std::move(actions), list_);
        }
        next.append(card);
    }
    // Deleted at once and not later, so no code of these cards may still be on the call stack.
    for (CellCard* gone : std::as_const(existing))
        delete gone;
    cards_ = next;
    for (int i = 0; i < cards_.size(); ++i) {
        // Taking each card out and inserting it at its index gives the layout the new order and
        // keeps the stretch last.
        listLayout_->removeWidget(cards_[i]);
        listLayout_->insertWidget(i, cards_[i]);
        // The last remaining cell can't be deleted.
        cards_[i]->refresh(i, cells_.size() > 1, detached_.contains(cells_[i].get()));
    }
}

// Does nothing for a cell that has left the list, so late output of a removed cell has no card to
// reach. Cells and cards must match here, so a changed list needs rebuildCells first.
void CustomScriptEditPanel::refreshCell(const CodeCellPtr& cell)
{
    for (int i = 0; i < cells_.size(); ++i) {
        if (cells_[i] == cell) {
            cards_[i]->refresh(i, cells_.size() > 1, detached_.contains(cell.get()));
            return;
        }
    }
}

void CustomScriptEditPanel::addCell()
{
    cells_.append(std::make_shared<CodeCell>(QString(), PythonExecutionMode::Inline));
    rebuildCells();
}

void CustomScriptEditPanel::removeCell(int index)
{
    // The panel keeps at least one cell, so the last one is not removed.
    if (cells_.size() <= 1 || index < 0 || index >= cells_.size())
        return;
    // Holds the cell while it leaves the list, as the steps below still use it.
    const CodeCellPtr cell = cells_[index];
    // This only asks the process to end. Its entry stays until the watcher sees the exit, finds
    // that the cell is no longer listed and writes no result.
    if (detached_.contains(cell.get()))
        stopDetachedExecution(cell);
    // Without its token, the result of an inline run still under way is dropped when it arrives.
    inlineRuns_.remove(cell.get());
    cells_.removeAt(index);
    rebuildCells();
}

// The new index is a gap counted before the cell is taken out, as dropEvent computes it. Taking
// the cell out shifts the later gaps down by one: with four cells, a move from 0 to gap 2 ends at
// index 1 and to gap 4 at index 3, while a move from 3 to gap 1 ends at 1.
void CustomScriptEditPanel::onReorderCells(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= cells_.size())
        return;
    if (oldIndex < newIndex)
        --newIndex;
    newIndex = std::clamp(newIndex, 0, int(cells_.size()) - 1);
    cells_.move(oldIndex, newIndex);
    // Inline cells share one session, so results made in the old order may not match the new one.
    for (const CodeCellPtr& cell : std::as_const(cells_))
        cell->clearResult();
    rebuildCells();
    showMessage(QStringLiteral("Cell order changed. Previous execution results cleared."), 2s);
}

bool CustomScriptEditPanel::hasDetachedRun(const CodeCellPtr& cell) const { return detached_.contains(cell.get()); }

// Runs one cell and picks the way. A detached run returns once its process has started or failed
// to start; an inline run returns when the session has answered or the run was taken over. The
// cell is held by a shared pointer, so it may be moved or removed during the waits.
QCoro::Task<> CustomScriptEditPanel::executeCell(int index)
{
    if (index < 0 || index >= cells_.size())
        co_return;
    const CodeCellPtr cell = cells_[index];
    const bool isPackage = CodeCell::isPipCommand(cell->code);
    const bool looksDetached = inferExecutionModeForCode(cell->code.trimmed()) == PythonExecutionMode::Subprocess;
    // Package commands go through the session even in a cell set to detached. For other code,
    // either the chosen mode or the look of the code is enough for a process of its own.
    const bool detached = !isPackage && (cell->executionMode == PythonExecutionMode::Subprocess || looksDetached);
    if (detached) {
        // Code recognised as detached changes the stored mode too, so the badge and a later save
        // agree with how it ran.
        cell->executionMode = PythonExecutionMode::Subprocess;
        cell->output.reset();
        cell->error.reset();
        cell->isRunning = true;
        refreshCell(cell);
        co_await runCellDetached(cell, index);
        co_return;
    }
    // Registered before any wait: a later run or a stop takes the cell over.
    const quint64 token = ++runCounter_;
    // The token names the run that may write to the cell. If run 5 is waiting and the cell is
    // started again as run 6, the entry becomes 6, and run 5 finds a mismatch and ends without
    // touching the cell.
    inlineRuns_.insert(cell.get(), token);
    QPointer<CustomScriptEditPanel> self(this);
    if (!isSessionActive() && session_.start) {
        co_await session_.start();
        if (!self)
            co_return;
        refreshSessionBadge();
    }
    // While the session was starting, the cell may have been run again or removed. A missing entry
    // reads as 0 and ends the run as well.
    if (inlineRuns_.value(cell.get()) != token)
        co_return;
    // Asked again after the start, because its return alone does not say that a session is
    // running.
    if (!isSessionActive()) {
        inlineRuns_.remove(cell.get());
        cell->error = QStringLiteral("Failed to start Python session.");
        cell->isRunning = false;
        lastError_ = cell->error;
        refreshCell(cell);
        co_return;
    }
    cell->output.reset();
    cell->error.reset();
    cell->isRunning = true;
    refreshCell(cell);
    // Holds a thrown error, while result.error holds one that the session reports; the two are
    // shown differently below.
    QString failure;
    RunResult result;
    try {
        if (isPackage) {
            result = co_await session_.installPackages(cell->code);
        } else {
            vlog::info("[CellEditor] running through the screen's session; Secure mode: ", isSecureMode_);
            // The editor writes into the cell's code while this run waits, so the session gets a
            // copy of the text as it was at the start.
            const QString code = cell->code;
            result = co_await session_.execute(code);
        }
    } catch (const std::exception& e) {
        failure = QStringLiteral("Execution error: ") + errorText(e);
    }
    if (!self || inlineRuns_.value(cell.get()) != token)
        co_return; // stopped, replaced or the panel closed: the late result is dropped
    inlineRuns_.remove(cell.get());
    if (!failure.isEmpty()) {
        cell->output.reset();
        cell->error = failure;
    } else if (isPackage) {
        // An installation keeps its output beside the error, and a silent one shows nothing. Code,
        // in the branches below, shows either its error or its output, with the placeholder text
        // for empty output.
        cell->output = nonEmpty(result.output.trimmed());
        cell->error = nonEmpty(result.error);
    } else if (!result.error.isEmpty()) {
        cell->output.reset();
        cell->error = result.error;
    } else {
        cell->output = result.output.isEmpty() ? noOutputText : result.output;
        cell->error.reset();
    }
    finishCell(cell, index);
}

// The common end of inline and detached runs that got as far as a result. The last error is
// replaced only by a new one; a run that succeeds leaves the earlier error in place.
void CustomScriptEditPanel::finishCell(const CodeCellPtr& cell, int index)
{
    cell->executedAt = QDateTime::currentDateTime();
    cell->isRunning = false;
    if (cell->error)
        lastError_ = cell->error;
    refreshCell(cell);
    emit executionResult({index, cell->error});
}

// Starts the cell's code in a process of its own. The run object is the identity of this attempt:
// after each wait, or when output arrives, the code compares it with the entry in detached_ to
// learn whether the cell has moved on to another run.
QCoro::Task<> CustomScriptEditPanel::runCellDetached(CodeCellPtr cell, int index)
{
    // An earlier process is told to stop and its entry is replaced below. Its watcher then finds a
    // different run, deletes its own files and leaves the cell alone.
    if (detached_.contains(cell.get()))
        stopDetachedExecution(cell);
    auto run = std::make_shared<DetachedExecution>();
    // Entered before the first wait, so the stop button can find the run while the environment is
    // still being made.
    detached_.insert(cell.get(), run);
    refreshCell(cell);
    QPointer<CustomScriptEditPanel> self(this);
    try {
        VirtualEnvironment* environment = co_await environments_.getVirtualEnvironment();
        if (!self)
            co_return;
        if (detached_.value(cell.get()) != run)
            co_return; // replaced while the environment was made
        if (run->stopRequested) {
            // Stopped while the environment was made: the code never starts.
            detached_.remove(cell.get());
            cell->output.reset();
            cell->error = QStringLiteral("Execution cancelled by user.");
            if (cells_.contains(cell))
                finishCell(cell, int(cells_.indexOf(cell)));
            co_return;
        }
        // The code is read after the wait, so edits made while the environment was prepared are
        // included.
        const DetachedScript prepared = writeDetachedScript(*environment, cell->code, QStringLiteral("vantorel_cell_"));
        run->tempDirectory = prepared.folder;
        run->scriptFile = prepared.script;
        run->process = std::make_unique<platform::ChildProcess>(prepared.spec);
        // The handler lives in a connection of the process, which the run owns. Capturing the
        // shared pointer there would keep the run alive through itself; the plain pointer is valid
        // as long as the process exists.
        DetachedExecution* raw = run.get();
        const std::weak_ptr<CodeCell> weakCell = cell;
        // Connected before the start, so that the first output has a receiver.
        connect(run->process.get(), &platform::ChildProcess::chunk, this,
                [this, raw, weakCell](platform::Channel channel, const QString& text) {
                    (channel == platform::Channel::Stdout ? raw->stdoutBuffer : raw->stderrBuffer) += text;
                    const CodeCellPtr c = weakCell.lock();
                    // Text is added to the buffers even for a replaced run, but only the current
                    // run may change the cell.
                    if (!c || detached_.value(c.get()).get() != raw)
                        return;
                    // The cell gets the whole text so far: "a\n" and then "b\n" make it "a\nb\n".
                    // The output box sees that it only grew and appends the new part.
                    c->output = nonEmpty(raw->stdoutBuffer);
                    c->error = raw->stopRequested ? std::optional<QString>(QStringLiteral("Stopping process..."))
                                                  : nonEmpty(raw->stderrBuffer);
                    refreshCell(c);
                });
        co_await run->process->start();
        if (!self)
            co_return;
        // The exit is watched in a separate task, so this method returns while the process runs,
        // and Run All can go on to the next cell.
        async::runDetached([this, cell, run] { return watchDetachedExit(cell, run); }, "detached exit");
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // The entry is removed only if it still belongs to this run, as a newer one may have taken
        // its place.
        if (detached_.value(cell.get()) == run)
            detached_.remove(cell.get());
        cell->isRunning = false;
        cell->output.reset();
        cell->error = QStringLiteral("Failed to start detached process: ") + errorText(e);
        lastError_ = cell->error;
        // No watcher was started for this run, so its files are removed here.
        run->dispose();
        refreshCell(cell);
        // The cell gets no run time, unlike in finishCell, because its code did not start.
        emit executionResult({index, cell->error});
    }
}

// Waits for the end of a started process, removes its files and turns the buffers and the exit
// code into the cell's result. It holds the cell and the run itself, so both outlive their removal
// from the panel.
QCoro::Task<> CustomScriptEditPanel::watchDetachedExit(CodeCellPtr cell, std::shared_ptr<DetachedExecution> run)
{
    QPointer<CustomScriptEditPanel> self(this);
    std::optional<int> exitCode;
    QString failure;
    try {
        exitCode = co_await run->process->exited();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    const bool registered = self && detached_.value(cell.get()) == run;
    // Comes before the early return, so the files also go when the panel is closed or the run was
    // replaced.
    run->dispose();
    if (!registered)
        co_return;
    // Removed before finishCell, whose refresh would otherwise still count the cell as having a
    // detached run.
    detached_.remove(cell.get());
    int index = -1;
    for (int i = 0; i < cells_.size(); ++i)
        if (cells_[i] == cell)
            index = i;
    // The cell was deleted while its process ran, so there is nothing to show the result in.
    if (index < 0)
        co_return;
    const QString out = run->stdoutBuffer.trimmed();
    const QString err = run->stderrBuffer.trimmed();
    // Unlike an inline run, a detached one keeps its output beside an error.
    cell->output = out.isEmpty() ? noOutputText : out;
    // A kill reports -1: a stop is told apart by its flag, a crash by the code.
    const int code = exitCode.value_or(0);
    // The first matching case wins: a failed wait, a requested stop, a non-zero code, then plain
    // error output. Code 2 with the text "x" gives "x" and "[exit code 2]" on the next line. With
    // code 0, text on the error stream is still shown as the error, and a missing exit code counts
    // as 0.
    if (!failure.isEmpty())
        cell->error = QStringLiteral("Detached process error: ") + failure;
    else if (run->stopRequested)
        cell->error = QStringLiteral("Execution cancelled by user.") + (err.isEmpty() ? QString() : QStringLiteral("\n") + err);
    else if (code != 0)
        cell->error = err.isEmpty() ? QStringLiteral("Process exited with code %1").arg(code)
                                    : err + QStringLiteral("\n[exit code %1]").arg(code);
    else
        cell->error = nonEmpty(err);
    finishCell(cell, index);
}

// Asks a run to end and returns at once. The entry stays in detached_, so the card keeps showing
// the run until the watcher or the pending start finishes it.
void CustomScriptEditPanel::stopDetachedExecution(const CodeCellPtr& cell)
{
    const std::shared_ptr<DetachedExecution> run = detached_.value(cell.get());
    if (!run)
        return;
    // Set before the kill, so output or an exit that follows is already read as a stop.
    run->stopRequested = true;
    cell->error = QStringLiteral("Stopping process...");
    refreshCell(cell);
    if (!run->process)
        return; // not started yet: its start sees the stop and drops the run
    run->process->kill();
    QPointer<platform::ChildProcess> process(run->process.get());
    // A process that still runs after five seconds is killed again. The guarded pointer is null if
    // the run and its process are gone by then.
    QTimer::singleShot(5000, [process] {
        if (process && process->isRunning())
            process->kill();
    });
}

// Does not wait for the exits and does not empty detached_; the watchers do that as the processes
// end.
void CustomScriptEditPanel::stopAllDetachedExecutions()
{
    const QList<CodeCellPtr> cells = cells_;
    for (const CodeCellPtr& cell : cells) {
        if (detached_.contains(cell.get()))
            stopDetachedExecution(cell);
    }
    // Runs of deleted cells end as well.
    for (const auto& run : std::as_const(detached_)) {
        // A process stopped by the loop above may still count as running here and is then killed a
        // second time, which changes nothing else.
        if (run->process && run->process->isRunning()) {
            run->stopRequested = true;
            run->process->kill();
        }
    }
}

void CustomScriptEditPanel::stopInlineExecution(int index)
{
    if (index < 0 || index >= cells_.size())
        return;
    const CodeCellPtr cell = cells_[index];
    // A run that ended just before the click keeps its result.
    if (!cell->isRunning)
        return;
    // Comes before the interrupt, so the interrupted run finds its token gone and its late answer
    // can't overwrite the cell.
    inlineRuns_.remove(cell.get());
    cell->isRunning = false;
    cell->output.reset();
    cell->error = QStringLiteral("Execution stopped by user");
    lastError_ = cell->error;
    refreshCell(cell);
    if (session_.interrupt)
        session_.interrupt();
    // The restart reaches beyond this cell: it clears the session's variables and the results of
    // the other cells, and it stops the detached runs too.
    async::runDetached([this] { return restartPythonSession(); }, "restart after stop");
    showMessage(QStringLiteral("Execution stopped. Python session restarted."), 2s);
}

// Clears the session's variables and brings the panel back to a state without results. A failure
// to clear is logged, and the rest still happens.
QCoro::Task<> CustomScriptEditPanel::restartPythonSession()
{
    QPointer<CustomScriptEditPanel> self(this);
    if (session_.clearVariables) {
        try {
            co_await session_.clearVariables();
        } catch (const std::exception& e) {
            vlog::warn("[CellEditor] clearing the session: ", e.what());
        }
    }
    if (!self)
        co_return;
    // Comes before the results are cleared, because stopping writes a "Stopping process..." text
    // into the cells. When the processes have ended, their watchers still report the runs as
    // cancelled.
    stopAllDetachedExecutions();
    for (const CodeCellPtr& cell : std::as_const(cells_))
        cell->clearResult();
    lastError_.reset();
    rebuildCells();
    refreshSessionBadge();
    showMessage(QStringLiteral("Python session restarted. All variables cleared."), 4s);
}

// Runs the cells one after another, skips blank ones and goes on after a failure. An inline cell
// is awaited to its end, a detached one only until its process has started.
QCoro::Task<> CustomScriptEditPanel::executeAllCells()
{
    QPointer<CustomScriptEditPanel> self(this);
    bool detachedStillRunning = false;
    bool failed = false;
    // The size is read again on each pass, as cells can be added or removed during the waits.
    for (int i = 0; self && i < cells_.size(); ++i) {
        if (cells_[i]->code.trimmed().isEmpty())
            continue;
        co_await executeCell(i);
        if (!self)
            co_return;
        // The list may have become shorter while the cell ran, so the index is checked before the
        // cell is looked at again.
        if (i < cells_.size()) {
            const CodeCellPtr& now = cells_[i];
            if (now->isRunning && (now->executionMode == PythonExecutionMode::Subprocess || detached_.contains(now.get())))
                detachedStillRunning = true;
            else if (!now->isRunning && now->error)
                failed = true;
        }
        co_await QCoro::sleepFor(runAllPause_);
    }
    if (!self)
        co_return;
    // One message sums up the run, and running processes come first: if one cell failed and
    // another is still detached, the message speaks of the running one, whose result is not known
    // yet.
    if (detachedStillRunning)
        showMessage(QStringLiteral("Some cells are still running in detached mode."), 4s);
    else if (failed)
        showMessage(QStringLiteral("일부 셀에서 오류가 발생했습니다. 결과를 확인하세요."), 4s);
    else
        showMessage(QStringLiteral("All cells executed successfully!"), 4s);
}

// Hands the script to the save callback. With no code in the cells there is nothing to save, and
// the panel closes instead.
void CustomScriptEditPanel::saveScript()
{
    bool anyCode = false;
    for (const CodeCellPtr& cell : std::as_const(cells_))
        anyCode = anyCode || !cell->code.trimmed().isEmpty();
    if (!anyCode) {
        onClose_();
        return;
    }
    const ScriptNodePtr node = editingNode_ ? editingNode_ : ScriptNode::customScript(signedInUser());
    // The name is trimmed only to test whether it is blank; otherwise it is kept as typed.
    node->name = name_->text().trimmed().isEmpty() ? QStringLiteral("Custom Script") : name_->text();
    QStringList codes;
    QStringList modes;
    for (const CodeCellPtr& cell : std::as_const(cells_)) {
        // Blank cells are saved as well. The two lists must stay equally long, because
        // initializeCells pairs code and mode by position.
        codes.append(cell->code);
        modes.append(cell->executionMode == PythonExecutionMode::Subprocess ? subprocessModeText : inlineModeText);
    }
    // A node of the editor is handed over as a copy of the texts; the screen applies them.
    if (editingNode_) {
        auto edited = std::make_shared<ScriptNode>(*editingNode_);
        edited->name = node->name;
        edited->customScriptCells = codes;
        edited->customScriptExecutionModes = modes;
        onSave_(edited);
        return;
    }
    node->customScriptCells = codes;
    node->customScriptExecutionModes = modes;
    onSave_(node);
}

// Saves the code to the cloud after asking for the details in a dialog. It needs a signed-in user
// and at least one cell with code, and it ends early with a message when either is missing.
QCoro::Task<> CustomScriptEditPanel::saveToSupabase()
{
    const std::optional<QString> user = signedInUser();
    if (!user) {
        showMessage(QStringLiteral("로그인이 필요합니다."), 4s);
        co_return;
    }
    QStringList codes;
    for (const CodeCellPtr& cell : std::as_const(cells_)) {
        // Blank cells are left out here, and the execution modes are not sent.
        if (!cell->code.trimmed().isEmpty())
            codes.append(cell->code);
    }
    if (codes.isEmpty()) {
        showMessage(QStringLiteral("실행할 코드를 입력해주세요."), 4s);
        co_return;
    }
    // A saved script can be updated only if the node is linked to one and belongs to the signed-in
    // user. In other cases the dialog starts without the stored details and a new script is saved.
    const bool linked = editingNode_ && editingNode_->originalScriptId.has_value();
    const bool owner = editingNode_ && editingNode_->userId == user;
    ScriptSaveStart start;
    start.initialTitle = name_->text();
    start.isLinked = linked;
    start.isOwner = owner;
    if (linked && owner) {
        // An update keeps what the saved script already says about itself.
        start.description = editingNode_->description;
        start.isPublic = editingNode_->isPublic;
        // Two levels are offered to the dialog, so a value other than "view_only", or a missing
        // one, becomes "fork_edit".
        start.shareLevel = editingNode_->shareLevel == QStringLiteral("view_only") ? QStringLiteral("view_only")
                                                                                   : QStringLiteral("fork_edit");
    }
    QPointer<CustomScriptEditPanel> self(this);
    const std::optional<ScriptSaveResult> answer = co_await showScriptSaveDialog(this, start);
    // No answer means that the dialog was cancelled; nothing has been changed so far.
    if (!self || !answer)
        co_return;
    isSaving_ = true;
    // Disabled while the request is under way, so that a second click can't save the script twice.
    cloudButton_->setEnabled(false);
    cloudButton_->setText(QStringLiteral("Saving..."));
    // The dialog's choice to update counts only together with the link and the ownership, which
    // also ensures that the script id read below exists.
    const bool update = answer->isUpdate && linked && owner;
    CustomScriptViewModel* model = &container_.notifier(customScriptViewModelProvider);
    std::optional<CustomScriptModel> saved;
    QString failure;
    try {
        if (update) {
            const QString scriptId = *editingNode_->originalScriptId;
            saved = co_await model->updateCustomScript(scriptId, *user, answer->name, answer->description,
                                                       answer->isPublic, answer->shareLevel, codes);
        } else {
            saved = co_await model->saveCustomScript(*user, answer->name, answer->description, answer->isPublic,
                                                     answer->shareLevel, codes);
        }
        // A save without a result becomes a failure text. So when the text is empty further down,
        // the saved script is there to be read.
        if (!saved)
            failure = QStringLiteral("스크립트 저장에 실패했습니다.");
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // The node takes over the stored details, so the next dialog starts from them. A newly
        // saved script leaves the node as it was.
        if (update) {
            editingNode_->description = saved->description;
            editingNode_->isPublic = saved->isPublic;
            editingNode_->shareLevel = saved->shareLevel;
        }
        showMessage(saved->name + QStringLiteral("이(가) 성공적으로 ") +
                        (answer->isUpdate ? QStringLiteral("업데이트") : QStringLiteral("저장")) +
                        QStringLiteral("되었습니다!"),
                    4s);
    } else {
        showMessage(QStringLiteral("저장 중 오류가 발생했습니다: ") + failure, 4s);
    }
    // Reached after success and failure alike, so the button can be used again.
    isSaving_ = false;
    cloudButton_->setEnabled(true);
    cloudButton_->setText(QStringLiteral("Save to Cloud"));
}

// Blank cells are included, so that a position in this list is also the index for onUpdateCell and
// onExecuteCell.
QStringList CustomScriptEditPanel::getCurrentCells() const
{
    QStringList codes;
    for (const CodeCellPtr& cell : cells_)
        codes.append(cell->code);
    return codes;
}

void CustomScriptEditPanel::onCreateNewCell(const QString& code)
{
    cells_.append(std::make_shared<CodeCell>(code, PythonExecutionMode::Inline));
    rebuildCells();
}

void CustomScriptEditPanel::onUpdateCell(int index, const QString& code)
{
    if (index < 0 || index >= cells_.size())
        return;
    const CodeCellPtr cell = cells_[index];
    cell->code = code;
    // The old result belongs to the replaced code.
    cell->clearResult();
    // Setting the text makes the editor write the same code back to the cell, which changes
    // nothing. It also empties the editor's undo history.
    cards_[index]->editor()->setPlainText(code);
    refreshCell(cell);
}

void CustomScriptEditPanel::onExecuteCell(int index)
{
    if (index < 0 || index >= cells_.size())
        return;
    async::runDetached([this, index] { return executeCell(index); }, "cell run");
}

// Runs code for the assistant without a card and returns its output, or a text that starts with
// "Error: ". The result signal carries the index -1, as no cell is involved. The run has no entry
// in inlineRuns_ and does not start the session itself.
QCoro::Task<QString> CustomScriptEditPanel::onExecuteCode(QString code)
{
    QPointer<CustomScriptEditPanel> self(this);
    CodeCell scratch(code, PythonExecutionMode::Inline);
    try {
        RunResult result;
        if (CodeCell::isPipCommand(code)) {
            result = co_await session_.installPackages(code);
            scratch.output = nonEmpty(result.output.trimmed());
            scratch.error = nonEmpty(result.error);
        } else {
            // The inner catch marks errors thrown by running code, the outer one takes those of an
            // installation. A thrown "boom" returns "Error: Execution error: boom" from code and
            // "Error: boom" from an installation.
            try {
                result = co_await session_.execute(code);
                scratch.output = result.error.isEmpty() ? std::optional<QString>(result.output.isEmpty() ? noOutputText : result.output)
                                                        : std::nullopt;
                scratch.error = nonEmpty(result.error);
            } catch (const std::exception& e) {
                scratch.error = QStringLiteral("Execution error: ") + errorText(e);
            }
        }
    } catch (const std::exception& e) {
        const QString text = errorText(e);
        // The panel may have closed during the wait; the text is still returned, but members and
        // signals are left alone.
        if (self) {
            lastError_ = text;
            emit executionResult({-1, text});
        }
        co_return QStringLiteral("Error: ") + text;
    }
    if (self)
        emit executionResult({-1, scratch.error});
    if (scratch.error) {
        if (self)
            lastError_ = scratch.error;
        co_return QStringLiteral("Error: ") + *scratch.error;
    }
    // The default text appears for a package installation that printed nothing; silent code
    // already got the placeholder text above.
    co_return scratch.output.value_or(QStringLiteral("Executed successfully"));
}

} // namespace vantorel::automation
