#pragma once

#include <QString>

namespace vantorel::command {

// An answer's text as the command screen renders it: article citations
// rewritten as link pills, then every line-break tag inside a run of table
// lines ("|…|" lines) replaced by "  // " so the table keeps its rows; tags
// elsewhere stay as they are.
QString processSourceText(const QString& text);

// Only the table step of processSourceText.
QString replaceTableLineBreaks(const QString& text);

} // namespace vantorel::command
