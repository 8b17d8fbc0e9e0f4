#pragma once

#include "features/automation/models/code_cell.h"

#include <QFrame>
#include <QLabel>
#include <functional>

class QLabel;
class QToolButton;

namespace vantorel::common {
class CustomLoadingIndicator;
}

namespace vantorel::automation {

class CodeEditor;
class EnhancedCodeCellOutput;

// The drag of a card's handle carries this type.
inline constexpr char cellMimeType[] = "application/x-vantorel-cell";

// What a card asks of its panel.
struct CellCardActions {
    std::function<void(CodeCell*)> run;
    std::function<void(CodeCell*)> stopInline;
    std::function<void(CodeCell*)> stopDetached;
    std::function<void(CodeCell*)> remove;
    std::function<void(CodeCell*)> modeChanged;
};

// One cell of the panel: a header with its drag handle, number, mode badge,
// last run and run control, the code editor, and the output box. Edits go
// straight into the cell's code.
class CellCard : public QFrame {
    Q_OBJECT
public:
    CellCard(CodeCellPtr cell, CellCardActions actions, QWidget* parent = nullptr);

    const CodeCellPtr& cell() const { return cell_; }
    // Shows the cell's state at position `index`.
    void refresh(int index, bool canDelete, bool hasDetachedRun);
    CodeEditor* editor() const { return editor_; }
    EnhancedCodeCellOutput* output() const { return output_; }
    QWidget* handle() const { return handle_; }

private:
    CodeCellPtr cell_;
    CellCardActions actions_;
    QLabel* handle_;
    QLabel* number_;
    QToolButton* mode_;
    QLabel* lastRun_;
    QToolButton* run_;
    QToolButton* stopInline_;
    QToolButton* stopDetached_;
    common::CustomLoadingIndicator* spinner_;
    QToolButton* delete_;
    CodeEditor* editor_;
    EnhancedCodeCellOutput* output_;
};

} // namespace vantorel::automation
