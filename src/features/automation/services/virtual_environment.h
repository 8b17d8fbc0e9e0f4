#pragma once

#include "platform/processes/child_process.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <functional>

namespace vantorel::automation {

// The shared Python virtual environment of the workspace: where it lives,
// how it is made from a system Python and checked, and the variables its
// child processes get.
class VirtualEnvironment {
public:
    // baseInterpreter: the system Python to create it with; empty: detected.
    explicit VirtualEnvironment(QString baseInterpreter = {});

    static inline const QString name = QStringLiteral("shared_environment");

    // <base>/Vantorel/venv_shared_environment; the base is LOCALAPPDATA on
    // Windows, elsewhere the generic data folder (the temporary folder when
    // neither is known).
    static QString defaultDirectory();
    const QString& directory() const { return directory_; }

    bool exists() const;
    // Creates the environment when its folder is missing, then fills the
    // child environment and verifies. Throws on failure.
    QCoro::Task<> create();
    QString getPythonExecutablePath() const;
    QString getPipPath() const;
    // Deletes the folder with its contents.
    void cleanup();
    // The system Python: the pinned one, else python3, then python on the PATH.
    QCoro::Task<QString> detectPythonPath();
    // The variables set over the application's environment for its children;
    // empty before set-up.
    const QHash<QString, QString>& getEnvironment() const { return childEnvironment_; }
    QString binPath() const;

private:
    QCoro::Task<> verifyEnvironment();
    void setupEnvironmentVariables();

    QString directory_;
    QString baseInterpreter_;
    bool useLauncher_ = false;
    QHash<QString, QString> childEnvironment_;
};

} // namespace vantorel::automation
