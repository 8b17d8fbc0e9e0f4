#pragma once

#include "features/automation/services/scenario_host.h"

#include <QList>
#include <QStringList>

// The scenario screen as a test sees it: every message and dialog recorded,
// the dialogs answered from queues set by the test.
namespace vantorel::testing {

class RecordingHost : public automation::ScenarioHost {
public:
    bool shown = true;
    QStringList snackBars;
    QStringList progress;          // "message | status" of every progress shown
    QList<QStringList> confirmed;  // the packages of each install question
    QList<bool> installAnswers;    // next answers; true when empty
    bool resetAnswer = true;
    std::optional<QString> pathAnswer;
    int progressOpen = 0;

    bool isShown() const override { return shown; }
    void showSnackBar(const QString& message, std::chrono::milliseconds, automation::SnackTone) override
    {
        snackBars.append(message);
    }
    void showProgress(const automation::PackageInstallProgress& p) override
    {
        progress.append(p.message + QStringLiteral(" | ") + p.status);
        progressOpen = 1;
    }
    void closeProgress() override { progressOpen = 0; }
    QCoro::Task<bool> confirmPackageInstall(QStringList packages) override
    {
        confirmed.append(packages);
        co_return installAnswers.isEmpty() ? true : installAnswers.takeFirst();
    }
    QCoro::Task<std::optional<QString>> askPythonPath(QString) override { co_return pathAnswer; }
    QCoro::Task<bool> confirmEnvironmentReset() override { co_return resetAnswer; }
};

} // namespace vantorel::testing
