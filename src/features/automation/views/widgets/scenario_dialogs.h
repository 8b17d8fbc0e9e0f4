#pragma once

#include "features/automation/services/scenario_host.h"
#include "features/automation/services/scenario_runner.h"

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class QLabel;
class QProgressBar;
class QWidget;

namespace vantorel::common {
class AppDialog;
}

namespace vantorel::automation {

// "Set Python Path": the typed text, nothing when cancelled or dismissed.
QCoro::Task<std::optional<QString>> showPythonPathDialog(QWidget* parent, QString current);
// "Reset Python Environment?": true for Reset.
QCoro::Task<bool> showResetEnvironmentDialog(QWidget* parent);
// "패키지 설치": true for 설치.
QCoro::Task<bool> showPackageInstallDialog(QWidget* parent, QStringList packages);

// The progress dialog of a run: the cell under way, a bar, the status line.
// A tap outside does not dismiss it.
class PackageInstallProgressDialog : public QFrame {
    Q_OBJECT
public:
    explicit PackageInstallProgressDialog(QWidget* parent = nullptr);
    void setProgress(const PackageInstallProgress& progress);
    QString messageText() const;
    QString statusText() const;

private:
    QLabel* message_;
    QProgressBar* bar_;
    QLabel* status_;
};

// One result of a run: a collapsed tile titled with the script's name,
// showing Output (green) and Error (red) when expanded.
class ScriptResultCard : public QFrame {
    Q_OBJECT
public:
    explicit ScriptResultCard(const ScriptResult& result, QWidget* parent = nullptr);
    void setExpanded(bool expanded);
    bool isExpanded() const;

private:
    QWidget* details_;
};

// "Script Execution Results": one card per result. onClosed runs when the
// close button is pressed (the screen then forgets the results).
common::AppDialog* showScriptResults(QWidget* parent, const QList<ScriptResult>& results,
                                     std::function<void()> onClosed);

// The scenario host over a widget of the screen: its window's snack bars and
// the dialogs above.
class DialogScenarioHost : public ScenarioHost {
public:
    explicit DialogScenarioHost(QWidget* screen);
    ~DialogScenarioHost() override;

    bool isShown() const override;
    void showSnackBar(const QString& message, std::chrono::milliseconds duration, SnackTone tone) override;
    void showProgress(const PackageInstallProgress& progress) override;
    void closeProgress() override;
    QCoro::Task<bool> confirmPackageInstall(QStringList packages) override;
    QCoro::Task<std::optional<QString>> askPythonPath(QString current) override;
    QCoro::Task<bool> confirmEnvironmentReset() override;

private:
    QPointer<QWidget> screen_;
    QPointer<common::AppDialog> progressDialog_;
    QPointer<PackageInstallProgressDialog> progress_;
};

} // namespace vantorel::automation
