/*
 * Forwards the drawer's requests to the cell editor panel through a QPointer, which turns null
 * when the panel is destroyed. Without a panel, queries answer with an empty list, false or no
 * error, commands are dropped, and running code returns an error text.
 */
#include "features/automation/views/cell_editor/assistant_panel_editor.h"

#include "features/automation/views/cell_editor/custom_script_edit_panel.h"

namespace vantorel::automation {

QStringList AssistantPanelEditor::getCurrentCells() const { return panel_ ? panel_->getCurrentCells() : QStringList(); }

void AssistantPanelEditor::onCreateNewCell(const QString& code)
{
    if (panel_)
        panel_->onCreateNewCell(code);
}

void AssistantPanelEditor::onUpdateCell(int index, const QString& code)
{
    if (panel_)
        panel_->onUpdateCell(index, code);
}

void AssistantPanelEditor::onExecuteCell(int index)
{
    if (panel_)
        panel_->onExecuteCell(index);
}

QCoro::Task<QString> AssistantPanelEditor::onExecuteCode(QString code)
{
    if (!panel_)
        co_return QStringLiteral("Error: the cell editor is closed");
    // The null check covers the moment of the call; after its waits the panel's own coroutine
    // checks whether it still exists.
    co_return co_await panel_->onExecuteCode(code);
}

bool AssistantPanelEditor::isSessionActive() const { return panel_ && panel_->isSessionActive(); }

std::optional<QString> AssistantPanelEditor::lastError() const { return panel_ ? panel_->lastError() : std::nullopt; }

QList<CodeCellPtr> AssistantPanelEditor::cells() const { return panel_ ? panel_->cells() : QList<CodeCellPtr>(); }

} // namespace vantorel::automation
