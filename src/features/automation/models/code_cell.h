#pragma once

#include "features/automation/services/cell_modes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantorel::automation {

// One cell of the cell editor: its code, the result of its last run and how
// it runs. Cells are shared and compared by identity: a run writes into the
// cell it started with, wherever that cell has moved.
struct CodeCell {
    CodeCell(QString code_, PythonExecutionMode mode) : code(std::move(code_)), executionMode(mode) {}

    QString code;
    std::optional<QString> output;
    std::optional<QString> error;
    std::optional<QDateTime> executedAt;
    bool isRunning = false;
    PythonExecutionMode executionMode;

    void clearResult()
    {
        output.reset();
        error.reset();
        executedAt.reset();
    }

    // A package command: "pip install" or "!pip install" as a word.
    static bool isPipCommand(const QString& code) { return isPipInstallCommand(code); }
    static QStringList extractPackageNames(const QString& code) { return automation::extractPackageNames(code); }
};

using CodeCellPtr = std::shared_ptr<CodeCell>;

} // namespace vantorel::automation
