#pragma once

#include "features/automation/view_models/assistant/drawer_editor.h"

#include <QPointer>

namespace vantorel::automation {

class CustomScriptEditPanel;

// The drawer's view of the cell editor panel it sits in. Once the panel is
// gone every operation does nothing.
class AssistantPanelEditor : public assistant::DrawerEditor {
public:
    explicit AssistantPanelEditor(CustomScriptEditPanel* panel) : panel_(panel) {}

    QStringList getCurrentCells() const override;
    void onCreateNewCell(const QString& code) override;
    void onUpdateCell(int index, const QString& code) override;
    void onExecuteCell(int index) override;
    QCoro::Task<QString> onExecuteCode(QString code) override;
    bool isSessionActive() const override;
    std::optional<QString> lastError() const override;
    QList<CodeCellPtr> cells() const override;

private:
    QPointer<CustomScriptEditPanel> panel_;
};

} // namespace vantorel::automation
