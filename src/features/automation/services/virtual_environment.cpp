/*
 * Creates, checks and deletes one Python virtual environment in a per-user folder and supplies the
 * paths and variables for running its interpreter. create() either adopts an existing folder or
 * finds a base interpreter with detectPythonPath() and runs its venv module. Both paths then call
 * setupEnvironmentVariables() and verifyEnvironment() in that order, because the check runs Python
 * with the variables just built. Failures that leave the environment unusable are thrown as Error,
 * while lesser ones are only logged.
 */
#include "features/automation/services/virtual_environment.h"

#include "core/error.h"
#include "core/log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#ifdef Q_OS_WIN
#include <QRegularExpression>
#endif

namespace vantorel::automation {

namespace {

#ifdef Q_OS_WIN
// The venv module lays its folder out differently on Windows, so the names are chosen at compile
// time and the path methods below stay common.
const QString binFolder = QStringLiteral("Scripts");
const QString pythonFile = QStringLiteral("python.exe");
const QString pipFile = QStringLiteral("pip.exe");
#else
const QString binFolder = QStringLiteral("bin");
const QString pythonFile = QStringLiteral("python");
const QString pipFile = QStringLiteral("pip");
#endif

// A link counts as present, as the environment's interpreter usually is one.
bool present(const QString& path)
{
    // exists() follows a link and is false when its target is gone, hence the second test: a
    // python link left dangling still counts as present.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Commands, built outside the coroutines (g++ 12 miscompiles braced lists in them).
platform::ProcessSpec command(const QString& program, const QStringList& arguments,
                              const QHash<QString, QString>& environment = {})
{
    platform::ProcessSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    spec.environment = environment;
    return spec;
}

// Builds "py -3 -m venv <directory>" for the Windows launcher and "<base> -m venv <directory>"
// otherwise. The -3 must come first, as it is an option of the launcher and not of Python.
platform::ProcessSpec venvCommand(const QString& base, bool launcher, const QString& directory)
{
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("venv"), directory};
    if (launcher)
        arguments.prepend(QStringLiteral("-3"));
    return command(base, arguments, {{QStringLiteral("PATH"), qEnvironmentVariable("PATH")}});
}

platform::ProcessSpec versionCommand(const QString& program, const QHash<QString, QString>& environment = {})
{
    return command(program, {QStringLiteral("--version")}, environment);
}

} // namespace

VirtualEnvironment::VirtualEnvironment(QString baseInterpreter)
    : directory_(defaultDirectory()), baseInterpreter_(std::move(baseInterpreter))
{
}

// Uses the user's local data folder, or the temporary folder when that is unknown, so the result
// does not start at the file system root.
QString VirtualEnvironment::defaultDirectory()
{
    QString base;
#ifdef Q_OS_WIN
    base = qEnvironmentVariable("LOCALAPPDATA");
#else
    base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir::toNativeSeparators(QDir::cleanPath(base + QStringLiteral("/Vantorel/venv_") + name));
}

// Tests only for the folder. Whether it holds a usable environment is left to verifyEnvironment().
bool VirtualEnvironment::exists() const { return QFileInfo(directory_).isDir(); }

QString VirtualEnvironment::binPath() const { return QDir::toNativeSeparators(directory_ + QLatin1Char('/') + binFolder); }

// Computed from the folder name without looking at the disk, so it returns a path even before
// create() has run.
QString VirtualEnvironment::getPythonExecutablePath() const
{
    return QDir::toNativeSeparators(binPath() + QLatin1Char('/') + pythonFile);
}

QString VirtualEnvironment::getPipPath() const { return QDir::toNativeSeparators(binPath() + QLatin1Char('/') + pipFile); }

// Finds the interpreter that will build the environment and remembers it, so later calls skip the
// search. The bare name returned when nothing is found is not remembered, so the next call
// searches again.
QCoro::Task<QString> VirtualEnvironment::detectPythonPath()
{
    // Each return hands back a copy: QCoro moves an lvalue given to co_return,
    // which would empty the remembered interpreter.
    if (!baseInterpreter_.isEmpty()) {
        const QString remembered = baseInterpreter_;
        co_return remembered;
    }
#ifdef Q_OS_WIN
    // The Python launcher first, then the first interpreter `where` lists.
    try {
        // Running it is the test: a launcher that is missing or has no Python 3 gives an exception
        // or a nonzero exit code, and the search moves on.
        const platform::ProcessSpec check =
            command(QStringLiteral("py"), QStringList{QStringLiteral("-3"), QStringLiteral("--version")});
        const platform::ProcessResult launcher = co_await platform::runToEnd(check);
        if (launcher.exitCode == 0) {
            // Kept along with the name so that create() knows to add -3.
            useLauncher_ = true;
            const QString launcherName = QStringLiteral("py");
            baseInterpreter_ = launcherName;
            co_return launcherName;
        }
    } catch (const std::exception&) {
    }
    try {
        const platform::ProcessSpec lookup = command(QStringLiteral("where"), QStringList{QStringLiteral("python")});
        const platform::ProcessResult where = co_await platform::runToEnd(lookup);
        if (where.exitCode == 0) {
            // The output has one path per line. Splitting on runs of \r and \n and skipping blanks
            // makes the first real path win.
            for (const QString& piece : where.standardOutput.split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
                const QString listed = piece.trimmed();
                if (!listed.isEmpty()) {
                    baseInterpreter_ = listed;
                    co_return listed;
                }
            }
        }
    } catch (const std::exception&) {
    }
    co_return QStringLiteral("python");
#else
    // python3 is tried first, since plain python may be missing or be Python 2 on some systems.
    static const QStringList candidates{QStringLiteral("python3"), QStringLiteral("python")};
    for (const QString& candidate : candidates) {
        const QString found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty()) {
            baseInterpreter_ = found;
            co_return found;
        }
    }
    co_return QStringLiteral("python3");
#endif
}

QCoro::Task<> VirtualEnvironment::create()
{
    // An existing folder is adopted, not rebuilt. If its python or pip is missing,
    // verifyEnvironment() throws and the folder stays as it is.
    if (exists()) {
        vlog::info("Virtual environment found: ", directory_);
        setupEnvironmentVariables();
        co_await verifyEnvironment();
        co_return;
    }
    const QString base = co_await detectPythonPath();
    // Only a warning: if the parent folder really cannot be used, the venv command below fails and
    // its error is reported.
    if (!QDir().mkpath(QFileInfo(directory_).absolutePath()))
        vlog::warn("Could not create the folders above ", directory_);
    vlog::info("Creating virtual environment with ", base, ": ", directory_);
    platform::ProcessResult result;
    try {
        // Both conditions must hold, so an interpreter given by path never receives the launcher's
        // -3.
        const platform::ProcessSpec make = venvCommand(base, useLauncher_ && base == QStringLiteral("py"), directory_);
        result = co_await platform::runToEnd(make);
    } catch (const Error& e) {
        vlog::error("Failed to create virtual environment: ", e.message());
        throw Error(QStringLiteral("Failed to create virtual environment: ") + e.message());
    }
    // The command ran but refused. Both streams go to the log, and the trimmed error stream
    // becomes part of the message.
    if (result.exitCode != 0) {
        vlog::error("venv stdout: ", result.standardOutput);
        vlog::error("venv stderr: ", result.standardError);
        throw Error(QStringLiteral("Failed to create virtual environment: ") + result.standardError.trimmed());
    }
    setupEnvironmentVariables();
    co_await verifyEnvironment();
}

// Missing python or pip is fatal and throws. The version run only informs the log, so an exception
// from it is a warning and the environment is still accepted.
QCoro::Task<> VirtualEnvironment::verifyEnvironment()
{
    if (!present(getPythonExecutablePath()))
        throw Error(QStringLiteral("Python executable not found in virtual environment"));
    if (!present(getPipPath()))
        throw Error(QStringLiteral("Pip executable not found in virtual environment"));
    try {
        const platform::ProcessSpec check = versionCommand(getPythonExecutablePath(), childEnvironment_);
        const platform::ProcessResult version = co_await platform::runToEnd(check);
        vlog::info("Virtual environment Python: ", version.standardOutput.trimmed());
    } catch (const std::exception& e) {
        vlog::warn("Virtual environment version check failed: ", e.what());
    }
}

// Rebuilt on each create() from the current PATH; the process's own environment is not changed.
void VirtualEnvironment::setupEnvironmentVariables()
{
    const QString path = qEnvironmentVariable("PATH");
    // The environment's bin folder goes first, so a bare python or pip resolves there: PATH
    // "/usr/bin" becomes "<directory>/bin:/usr/bin" on Linux. The empty PYTHONHOME and PYTHONPATH
    // replace inherited values that could pull in another installation's modules, and
    // PYTHONNOUSERSITE does the same for the user's own packages. PIP_REQUIRE_VIRTUALENV makes pip
    // refuse to install outside an environment.
    childEnvironment_ = {
        {QStringLiteral("VIRTUAL_ENV"), QFileInfo(directory_).absoluteFilePath()},
        {QStringLiteral("PATH"), binPath() + QDir::listSeparator() + path},
        {QStringLiteral("PYTHONHOME"), QString()},
        {QStringLiteral("PYTHONPATH"), QString()},
        {QStringLiteral("PYTHONNOUSERSITE"), QStringLiteral("1")},
        {QStringLiteral("PIP_REQUIRE_VIRTUALENV"), QStringLiteral("1")},
        {QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1")},
    };
    // Only these two: the rest of the environment may hold what is nobody's business.
    vlog::info("Child environment: VIRTUAL_ENV=", childEnvironment_.value(QStringLiteral("VIRTUAL_ENV")),
               " PATH=", childEnvironment_.value(QStringLiteral("PATH")));
}

// Deleting a folder that is already gone counts as success, so repeated calls are harmless. The
// remembered base interpreter stays, and a following create() uses it again.
void VirtualEnvironment::cleanup()
{
    if (!exists()) {
        vlog::info("Virtual environment already removed: ", directory_);
        return;
    }
    // On failure Qt still removes what it can, so part of the folder may be left and exists() may
    // stay true after the throw.
    if (!QDir(directory_).removeRecursively()) {
        vlog::error("Failed to delete virtual environment: ", directory_);
        throw Error(QStringLiteral("Failed to delete virtual environment: ") + directory_);
    }
    vlog::info("Virtual environment deleted: ", directory_);
}

} // namespace vantorel::automation
