#pragma once

#include "features/automation/models/code_cell.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// What the assistant drawer tells the models: the system prompt of a general
// question with the live state of the editor's cells, and the research prompt
// over space passages.
namespace vantorel::automation::assistant {

// The editor as the prompt describes it.
struct EditorSnapshot {
    bool isSessionActive = false;
    std::optional<QString> lastError;
    QList<CodeCellPtr> cells;
};

// `text` whole when at most `limit` characters, else its first `limit` and "...".
QString cutText(const QString& text, qsizetype limit);

// The cells with code, each with its code (cut at 200), status, error (100),
// output (150) and run time; empty without cells.
QString buildExecutionContext(const QList<CodeCellPtr>& cells);

// The system prompt of the general road: role, environment status, execution
// context, the answer's form with its action blocks, the cell list (each cut
// at 80) and the closing notes.
QString buildSystemPrompt(const EditorSnapshot& editor);

// The system message over the ranked space results (the first 15 of them).
QString spacePrompt(const QString& question, const QList<QVariantMap>& results);

} // namespace vantorel::automation::assistant
