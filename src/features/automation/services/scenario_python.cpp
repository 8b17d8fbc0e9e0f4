/*
 * Runs the scenario screen's Python through one of two back ends: the local session or, while
 * useSecureMode_ is on, the tablerun server. The flag is read anew for each run, so switching it
 * redirects the next one. initState() loads the setting and prepares the environment in two
 * detached tasks, and dispose() stops what the screen used. Dialogs and messages go through host_,
 * and since the screen may close during an await, isShown() is asked again before a message that
 * follows one.
 */
#include "features/automation/services/scenario_python.h"

#include "core/async/detached.h"
#include "core/log.h"
#include "core/error_text.h"
#include "features/automation/services/loop_program.h"
#include "features/automation/services/py_installer_service.h"
#include "features/automation/services/scenario_host.h"
#include "features/automation/services/variables_display.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "platform/preferences/preference_keys.h"
#include "platform/preferences/preferences.h"
#include "platform/processes/child_process.h"

#include <QStandardPaths>

namespace vantorel::automation {

using namespace std::chrono_literals;

namespace {
// Python prints its version and exits without running any code, which makes this a cheap test of
// whether the program works.
platform::ProcessSpec versionOf(const QString& program)
{
    platform::ProcessSpec spec;
    spec.program = program;
    spec.arguments = QStringList{QStringLiteral("--version")};
    return spec;
}
} // namespace

ScenarioPython::ScenarioPython(ScenarioHost& host, platform::Preferences& preferences,
                               VirtualEnvironmentManager& environments, PyInstallerService& secureServer,
                               SessionLimits limits, QObject* parent)
    : QObject(parent), host_(host), preferences_(preferences), environments_(environments),
      secureServer_(secureServer), session_(environments, limits)
{
    // The controller is looked up when the signal arrives, so it may be set after construction or
    // be missing altogether.
    connect(&session_, &PythonSession::activeChanged, this, [this](bool active) {
        if (variables_)
            variables_->setSessionActive(active);
    });
}

ScenarioPython::~ScenarioPython() = default;

void ScenarioPython::setVariablesController(VariablesDisplay* controller) { variables_ = controller; }

VariablesDisplay* ScenarioPython::variablesController() const { return variables_; }

void ScenarioPython::initState()
{
    // The two tasks do not wait for each other, so a slow environment set-up does not delay the
    // secure mode setting.
    async::runDetached([this]() -> QCoro::Task<> { co_await loadSecureModeSetting(); }, "secure mode setting");
    async::runDetached([this]() -> QCoro::Task<> { co_await initializePythonAndEnv(); }, "Python set-up");
}

QCoro::Task<> ScenarioPython::loadSecureModeSetting()
{
    // Stays empty when nothing is stored or reading fails; both cases then mean local mode.
    std::optional<bool> stored;
    try {
        stored = preferences_.getBool(platform::prefkeys::useSecureMode);
    } catch (const std::exception& e) {
        vlog::warn("Failed to read the secure mode setting: ", e.what());
    }
    // Set before the server is up: code run meanwhile already goes to tablerun, whose start is
    // shared between overlapping callers.
    useSecureMode_ = stored.value_or(false);
    if (!useSecureMode_)
        co_return;
    try {
        co_await secureServer_.start();
    } catch (const std::exception& e) {
        vlog::error("Failed to start PyInstaller service: ", errorText(e));
        useSecureMode_ = false; // the stored choice stays on: the next opening tries again
    }
}

QCoro::Task<> ScenarioPython::toggleSecureMode(bool on)
{
    // The choice takes effect even if storing it fails; only the next opening would then miss it.
    useSecureMode_ = on;
    try {
        preferences_.setBool(platform::prefkeys::useSecureMode, on);
    } catch (const std::exception& e) {
        vlog::warn("Failed to store the secure mode setting: ", e.what());
    }
    if (!on) {
        // Requests still waiting in tablerun fail at once with "Service shutdown".
        secureServer_.shutdown();
        if (host_.isShown())
            host_.showSnackBar(QStringLiteral("보안망 모드가 비활성화되었습니다. 로컬 Python 환경을 사용합니다."), 4s,
                               SnackTone::Plain);
        co_return;
    }
    // Carried out of the catch so that both outcomes pass the same check that the screen is still
    // shown.
    QString failure;
    try {
        co_await secureServer_.start();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!host_.isShown())
        co_return;
    if (failure.isEmpty()) {
        host_.showSnackBar(QStringLiteral("보안망 모드가 활성화되었습니다. pandas/numpy를 사용할 수 있습니다."), 4s,
                           SnackTone::Success);
    } else {
        host_.showSnackBar(QStringLiteral("보안망 모드 시작 실패: ") + failure, 4s, SnackTone::Failure);
        // Back to the local session, while the stored choice stays on.
        useSecureMode_ = false;
    }
}

QCoro::Task<> ScenarioPython::initializePythonAndEnv()
{
    co_await initPythonPath();
    // A failure here is only logged, because the session asks for the environment again when it
    // starts.
    try {
        co_await environments_.getVirtualEnvironment();
    } catch (const std::exception& e) {
        vlog::error("Virtual environment set-up failed: ", errorText(e));
    }
}

QCoro::Task<> ScenarioPython::initPythonPath()
{
    // The dialog is a last resort, reached only when detection found nothing and the screen is
    // still there.
    pythonPath_ = (co_await autoDetectPythonPath()).value_or(QString());
    if (!pythonPath_.isEmpty() || !host_.isShown())
        co_return;
    const std::optional<QString> typed = co_await host_.askPythonPath(pythonPath_);
    // Cancelling or leaving the field blank keeps the path empty, which isPythonInstalled()
    // answers with false.
    if (typed && !typed->isEmpty())
        pythonPath_ = *typed;
}

QCoro::Task<std::optional<QString>> ScenarioPython::autoDetectPythonPath()
{
#ifdef Q_OS_WIN
    static const QStringList candidates{QStringLiteral("python")};
#else
    // The order matters: on some Unix systems "python" is missing or still means Python 2, so
    // "python3" is tried first.
    static const QStringList candidates{QStringLiteral("python3"), QStringLiteral("python")};
#endif
    for (const QString& candidate : candidates) {
        // Searches the PATH and gives the absolute path, or an empty string when there is no such
        // program.
        const QString found = QStandardPaths::findExecutable(candidate);
        if (!found.isEmpty()) {
            vlog::info("Detected Python path: ", found);
            co_return found;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ScenarioPython::isPythonInstalled()
{
    if (pythonPath_.isEmpty())
        co_return false;
    try {
        const platform::ProcessSpec check = versionOf(pythonPath_);
        const platform::ProcessResult result = co_await platform::runToEnd(check);
        vlog::info("Python path: ", pythonPath_);
        vlog::info("Python version check result: ", result.standardOutput.trimmed());
        // Only the exit code decides; the version text goes to the log. A check that throws counts
        // as not installed.
        co_return result.exitCode == 0;
    } catch (const std::exception& e) {
        vlog::warn("Error checking Python installation: ", errorText(e));
        co_return false;
    }
}

// The two ways report failure differently: the local session throws, while the secure one puts the
// message into the result's error text. Callers have to be ready for both.
QCoro::Task<RunResult> ScenarioPython::executePythonCodeInGlobalSession(QString code)
{
    if (useSecureMode_)
        co_return co_await executePythonCodeViaPyInstaller(code);
    co_return co_await session_.execute(code);
}

QCoro::Task<RunResult> ScenarioPython::executePythonCodeViaPyInstaller(QString code)
{
    try {
        // tablerun is stopped when a request overruns its time, so the next request brings it back
        // here.
        if (!secureServer_.isRunning())
            co_await secureServer_.start();
        co_return co_await secureServer_.execute(code);
    } catch (const std::exception& e) {
        co_return RunResult{QString(), QStringLiteral("PyInstaller error: ") + errorText(e)};
    }
}

QCoro::Task<> ScenarioPython::restartGlobalPythonSession()
{
    if (!host_.isShown())
        co_return;
    QString failure;
    try {
        // The interpreter itself goes on running; only the user's variables are removed, which is
        // quicker than a new process.
        co_await executePythonCodeInGlobalSession(sessionCleanupSnippet());
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!host_.isShown())
        co_return;
    if (!failure.isEmpty()) {
        host_.showSnackBar(QStringLiteral("Error restarting Python session: ") + failure, 4s, SnackTone::Failure);
        co_return;
    }
    // The display is emptied only after the clean-up ran without an exception, so a thrown failure
    // leaves the listed variables in view.
    if (variables_)
        variables_->clearVariables();
    host_.showSnackBar(QStringLiteral("Python session restarted. All variables cleared."), 4s, SnackTone::Success);
}

// Answers for the current mode alone. Turning secure mode on does not close the local session, so
// that one may be active while this reports on tablerun.
bool ScenarioPython::isExecutionActive() const
{
    return useSecureMode_ ? secureServer_.isRunning() : session_.isActive();
}

// Neither branch passes a start failure on; isExecutionActive() tells afterwards whether it
// worked.
QCoro::Task<> ScenarioPython::startExecution()
{
    if (!useSecureMode_) {
        co_await session_.start();
        co_return;
    }
    try {
        co_await secureServer_.start();
    } catch (const std::exception& e) {
        vlog::warn("tablerun start failed: ", errorText(e));
    }
}

void ScenarioPython::interruptInlineRun()
{
    if (!useSecureMode_) {
        // Stops just the request under way, so the variables of earlier cells survive.
        session_.interruptRunning();
        return;
    }
    // tablerun runs one request at a time: a new one replaces it.
    secureServer_.shutdown();
    // Detached because this method is no coroutine and cannot wait. The shutdown has to come
    // first, or start() would find the server running and do nothing.
    async::runDetached([this]() -> QCoro::Task<> { co_await startExecution(); }, "tablerun restart");
}

QCoro::Task<> ScenarioPython::clearSessionVariables()
{
    const RunResult result = co_await executePythonCodeInGlobalSession(sessionCleanupSnippet());
    // An error reported in the result is logged and the display is cleared all the same; an
    // exception goes to the caller and leaves the display alone.
    if (!result.error.isEmpty())
        vlog::warn("Session clean-up: ", result.error);
    if (variables_)
        variables_->clearVariables();
}

QCoro::Task<> ScenarioPython::resetPythonEnvironment()
{
    if (!host_.isShown())
        co_return;
    const bool confirmed = co_await host_.confirmEnvironmentReset();
    if (!confirmed || !host_.isShown())
        co_return;
    QString failure;
    try {
        host_.showSnackBar(QStringLiteral("🔄 Resetting Python environment..."), 2s, SnackTone::Plain);
        // The interpreter runs from the environment about to be replaced, and Windows does not
        // delete a program in use, so the session ends first. The next run starts a new one.
        session_.close();
        co_await environments_.recreateVirtualEnvironment();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!failure.isEmpty()) {
        if (host_.isShown())
            host_.showSnackBar(QStringLiteral("❌ Failed to reset environment: ") + failure, 5s, SnackTone::Failure);
        co_return;
    }
    // Done even when the screen is no longer shown; only the message depends on that.
    if (variables_)
        variables_->clearVariables();
    if (host_.isShown())
        host_.showSnackBar(QStringLiteral("✅ Python environment has been reset successfully"), 3s, SnackTone::Success);
}

void ScenarioPython::dispose()
{
    vlog::info("🔴 automation_screen dispose() 시작");
    if (useSecureMode_)
        secureServer_.shutdown();
    // Closed in either mode, since it may have been started before secure mode was turned on.
    session_.close();
    vlog::info("🔴 automation_screen dispose() 끝");
}

} // namespace vantorel::automation
