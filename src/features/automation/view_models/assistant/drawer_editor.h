#pragma once

#include "features/automation/models/code_cell.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::automation::assistant {

// What the assistant drawer may do with the cell editor beside it: read,
// write and run its cells, run loose code, and read the session's state.
// The drawer's owner forwards the editor's run results to the drawer.
class DrawerEditor {
public:
    virtual ~DrawerEditor() = default;

    // The cells' code, in order.
    virtual QStringList getCurrentCells() const = 0;
    virtual void onCreateNewCell(const QString& code) = 0;
    // Replaces the code of cell `index` and clears its last result; another index changes nothing.
    virtual void onUpdateCell(int index, const QString& code) = 0;
    // Starts a run of cell `index`; another index runs nothing.
    virtual void onExecuteCell(int index) = 0;
    // Runs code outside the cells: its output, "Executed successfully" or "Error: …".
    virtual QCoro::Task<QString> onExecuteCode(QString code) = 0;

    virtual bool isSessionActive() const = 0;
    virtual std::optional<QString> lastError() const = 0;
    virtual QList<CodeCellPtr> cells() const = 0;
};

} // namespace vantorel::automation::assistant
