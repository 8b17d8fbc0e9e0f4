#include "features/automation/services/cell_modes.h"

#include <QRegularExpression>

namespace vantorel::automation {

PythonExecutionMode inferExecutionModeForCode(const QString& code)
{
    static const QStringList markers{QStringLiteral("pyqt"),        QStringLiteral("qtwidgets.qapplication"),
                                     QStringLiteral("app.exec("),   QStringLiteral("launch_gui("),
                                     QStringLiteral("tkinter"),     QStringLiteral("asyncio.get_event_loop().run_forever")};
    const QString lower = code.toLower();
    for (const QString& marker : markers) {
        if (lower.contains(marker))
            return PythonExecutionMode::Subprocess;
    }
    return PythonExecutionMode::Inline;
}

bool isPipInstallCommand(const QString& code)
{
    // The word install must end there: "pip installer = 1" is Python.
    static const QRegularExpression command(QStringLiteral("^!?pip install(\\s|$)"));
    return command.match(code.trimmed()).hasMatch();
}

QStringList extractPackageNames(const QString& code)
{
    // Only the command's line: the code below it is no list of packages.
    const QString line = code.trimmed().section(QRegularExpression(QStringLiteral("[\\r\\n]")), 0, 0);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList pieces = line.split(space, Qt::SkipEmptyParts);
    if (pieces.size() < 3 || pieces[1] != QStringLiteral("install"))
        return {};
    if (pieces[0] != QStringLiteral("pip") && pieces[0] != QStringLiteral("!pip"))
        return {};
    const QStringList names = pieces.mid(2);
    // An option would reach pip as one (an index address, a requirements file).
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('-')))
            return {};
    }
    return names;
}

} // namespace vantorel::automation
