#pragma once

#include "features/automation/models/script_node.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::automation {

struct DropLimits {
    int maxFiles = 1000;               // Python files taken from one drop
    qint64 maxFileBytes = 5 << 20;     // larger files count as failed
    int entriesPerSlice = 200;         // listing yields to the event loop after these
};

// The Python files of a drop, in drop and listing order: dropped .py files
// (links followed), and every plain .py file below dropped folders (links
// inside not followed), each once. Names are compared without regard to case.
QCoro::Task<QStringList> collectPythonFilesFromDrop(QStringList items, DropLimits limits = {});

struct DropImport {
    QList<ScriptNodePtr> nodes; // one per file read, in order
    int failed = 0;
};

// One custom-script node per file: the whole text as its single cell, named
// after the file. Files that cannot be read, are too large or are no valid
// UTF-8 count as failed.
DropImport importPythonFiles(const QStringList& files, const std::optional<QString>& userId, DropLimits limits = {});

// The snack bar after an import.
QString dropImportMessage(const DropImport& result);

} // namespace vantorel::automation
