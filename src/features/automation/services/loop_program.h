#pragma once

#include <QString>

namespace vantorel::automation {

// The program the session's interpreter runs (python -u -c <program>): one
// namespace for every request, the line protocol on a private copy of
// standard output, file descriptor 1 pointing to standard error and an empty
// standard input while user code runs.
const QString& loopProgram();

// Lists the user's variables as one JSON line, an array of {"name", "value",
// "type"} in the namespace's order, from inside a function so that it leaves
// nothing behind in the user's namespace.
const QString& variablesListingSnippet();

// Removes the user's variables from the namespace and says so.
const QString& sessionCleanupSnippet();

} // namespace vantorel::automation
