#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace vantorel::automation {

// The content of the progress dialog of a run.
struct PackageInstallProgress {
    QString message;
    double fraction = 0.0;
    QString status = QStringLiteral("Executing...");
};

enum class SnackTone { Plain, Success, Failure };

// What the Python side of the scenario screen asks of the screen that holds
// it: whether it is still shown, its messages and its dialogs.
class ScenarioHost {
public:
    virtual ~ScenarioHost() = default;

    virtual bool isShown() const = 0;
    virtual void showSnackBar(const QString& message, std::chrono::milliseconds duration, SnackTone tone) = 0;

    // Replaces the progress dialog; closeProgress closes it when one is shown.
    virtual void showProgress(const PackageInstallProgress& progress) = 0;
    virtual void closeProgress() = 0;

    // "패키지 설치": whether to install these packages; false when refused or dismissed.
    virtual QCoro::Task<bool> confirmPackageInstall(QStringList packages) = 0;
    // "Set Python Path": the typed text, nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> askPythonPath(QString current) = 0;
    // "Reset Python Environment?": true for Reset.
    virtual QCoro::Task<bool> confirmEnvironmentReset() = 0;

    // The results list changed.
    virtual void resultsChanged() {}
};

} // namespace vantorel::automation
