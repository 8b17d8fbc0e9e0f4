/*
 * Turns a cell's code into a script file in its own temporary folder and describes the process
 * that would run it, without starting that process.
 */
#include "features/automation/services/detached_script.h"

#include "core/error.h"
#include "core/time.h"
#include "features/automation/services/virtual_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vantorel::automation {

DetachedScript writeDetachedScript(const VirtualEnvironment& environment, const QString& code,
                                   const QString& folderPrefix)
{
    QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + folderPrefix + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        throw Error(QStringLiteral("Could not create a temporary folder: ") + folder.errorString());
    // From here the folder outlives this function, so the script is still there when the process
    // starts. Removing it falls to the caller, or to the error branch below.
    folder.setAutoRemove(false);
    DetachedScript out;
    out.folder = folder.path();
    out.script = out.folder + QStringLiteral("/cell_") + timeutil::epochMsId() + QStringLiteral(".py");
    QFile file(out.script);
    if (!file.open(QIODevice::WriteOnly) || file.write(code.toUtf8()) < 0) {
        QDir(out.folder).removeRecursively();
        throw Error(QStringLiteral("Could not write ") + out.script);
    }
    file.close();
    out.spec.program = environment.getPythonExecutablePath();
    // With -u Python does not hold back its output, so chunks arrive while the script is still
    // running.
    out.spec.arguments = QStringList{QStringLiteral("-u"), out.script};
    out.spec.environment = environment.getEnvironment();
    out.spec.workingDirectory = out.folder;
    out.spec.output = platform::OutputMode::Chunks;
    return out;
}

} // namespace vantorel::automation
