#pragma once

#include "features/automation/models/run_result.h"
#include "features/automation/services/python_session.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

namespace vantorel::platform {
class Preferences;
}

namespace vantorel::automation {

class PyInstallerService;
class ScenarioHost;
class VariablesDisplay;
class VirtualEnvironmentManager;

// The Python side of the scenario screen: the interpreter session, secure
// mode (tablerun), the system Python of the Run guard, Restart Session and
// Reset Env. One per screen; the environment and tablerun are the
// application's.
class ScenarioPython : public QObject {
    Q_OBJECT
public:
    ScenarioPython(ScenarioHost& host, platform::Preferences& preferences, VirtualEnvironmentManager& environments,
                   PyInstallerService& secureServer, SessionLimits limits = {}, QObject* parent = nullptr);
    ~ScenarioPython() override;

    PythonSession& session() { return session_; }
    VirtualEnvironmentManager& environments() { return environments_; }
    bool useSecureMode() const { return useSecureMode_; }
    const QString& pythonPath() const { return pythonPath_; }
    void setPythonPath(QString path) { pythonPath_ = std::move(path); }
    void setVariablesController(VariablesDisplay* controller);
    VariablesDisplay* variablesController() const;

    // At opening: the secure-mode preference, then the system Python and the
    // environment, side by side.
    void initState();
    QCoro::Task<> loadSecureModeSetting();
    QCoro::Task<> toggleSecureMode(bool on);
    QCoro::Task<> initializePythonAndEnv();
    QCoro::Task<> initPythonPath();
    QCoro::Task<std::optional<QString>> autoDetectPythonPath();
    // The Run guard: the system Python answers --version.
    QCoro::Task<bool> isPythonInstalled();

    // The one entry point of inline code: the session, or tablerun in secure mode.
    QCoro::Task<RunResult> executePythonCodeInGlobalSession(QString code);
    // Never throws: a failure is the result's error ("PyInstaller error: …").
    QCoro::Task<RunResult> executePythonCodeViaPyInstaller(QString code);

    QCoro::Task<> restartGlobalPythonSession();
    // Whether the code of a cell can run now: the session, or tablerun in secure mode.
    bool isExecutionActive() const;
    // Makes that ready; never throws.
    QCoro::Task<> startExecution();
    // Stops the inline request under way: interrupted in the session,
    // tablerun restarted in secure mode.
    void interruptInlineRun();
    // Removes the user's variables from the session.
    QCoro::Task<> clearSessionVariables();
    QCoro::Task<> resetPythonEnvironment();
    // At closing: stops tablerun in secure mode and ends the session.
    void dispose();

private:
    ScenarioHost& host_;
    platform::Preferences& preferences_;
    VirtualEnvironmentManager& environments_;
    PyInstallerService& secureServer_;
    PythonSession session_;
    QPointer<VariablesDisplay> variables_;
    bool useSecureMode_ = false;
    QString pythonPath_;
};

} // namespace vantorel::automation
