#pragma once

#include <QString>
#include <QStringList>

namespace vantorel::automation {

enum class PythonExecutionMode { Inline, Subprocess };

inline const QString inlineModeText = QStringLiteral("inline");
inline const QString subprocessModeText = QStringLiteral("subprocess");

// Code that opens a window or runs an event loop runs detached: a plain
// substring test on the lower-cased code.
PythonExecutionMode inferExecutionModeForCode(const QString& code);

// "pip install" or "!pip install", alone or followed by white space, after trimming.
bool isPipInstallCommand(const QString& code);

// The package names of the command's first line; an empty list when the
// line is no install command or a name starts with "-" (an option).
QStringList extractPackageNames(const QString& code);

} // namespace vantorel::automation
