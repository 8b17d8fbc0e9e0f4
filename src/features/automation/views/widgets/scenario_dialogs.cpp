/*
 * Builds the dialogs of the scenario screen and the host through which a run reaches them. The
 * questions are coroutines that set up an AppDialog, wait on dialogAnswer and turn anything but
 * acceptance into false or nothing. The results dialog is opened without waiting and reports back
 * through a callback. DialogScenarioHost passes questions on to these functions while its screen
 * exists, and keeps one progress dialog that is created on the first showProgress, updated by
 * later ones and ended by closeProgress. Its pointers to widgets are QPointers, because the
 * widgets can be destroyed before the host.
 */
#include "features/automation/views/widgets/scenario_dialogs.h"

#include "common/services/snack_bar_host.h"
#include "common/widgets/app_dialog.h"
#include "features/automation/views/automation_style.h"

#include "core/async/completion.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace {

// Takes bare declarations, not selectors, since they are put behind the transparent background in
// one style sheet. That background lets the colour of the surrounding box show through.
QLabel* label(const QString& text, const QString& css, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("background: transparent; ") + css);
    l->setWordWrap(true);
    return l;
}

} // namespace

// An accepted empty field gives an empty string, which is not the same as nothing: callers can
// tell "OK with no text" from a cancel. The text is returned as typed, without trimming.
QCoro::Task<std::optional<QString>> showPythonPathDialog(QWidget* parent, QString current)
{
    auto* dialog = new common::AppDialog(parent, QStringLiteral("Set Python Path"));
    dialog->setObjectName(QStringLiteral("pythonPathDialog"));
    auto* field = new QLineEdit(current, dialog);
    field->setObjectName(QStringLiteral("pythonPathField"));
    field->setPlaceholderText(QStringLiteral("Enter Python path"));
    dialog->setBody(field);
    dialog->addButton(QStringLiteral("Cancel"), QStringLiteral("pythonPathCancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("OK"), QStringLiteral("pythonPathOk"), common::AppDialog::Accept);
    // The field can be gone by the time the wait ends, along with the window it belongs to. The
    // guarded pointer turns that into "nothing" instead of a read from a deleted widget.
    QPointer<QLineEdit> typed(field);
    const int answer = co_await common::dialogAnswer(dialog);
    if (answer != QDialog::Accepted || !typed)
        co_return std::nullopt;
    co_return typed->text();
}

QCoro::Task<bool> showResetEnvironmentDialog(QWidget* parent)
{
    auto* dialog = new common::AppDialog(parent, QStringLiteral("Reset Python Environment?"));
    dialog->setObjectName(QStringLiteral("resetEnvironmentDialog"));
    dialog->setText(QStringList{QStringLiteral("This will:"), QStringLiteral("• Delete the virtual environment"),
                                QStringLiteral("• Remove all installed packages"),
                                QStringLiteral("• Create a fresh environment"), QString(),
                                QStringLiteral("Use this if you want to delete packages were installed."), QString(),
                                QStringLiteral("Note: You will need to reinstall packages.")}
                        .join(QLatin1Char('\n')));
    dialog->addButton(QStringLiteral("Cancel"), QStringLiteral("resetCancel"), common::AppDialog::Reject);
    QPushButton* reset = dialog->addButton(QStringLiteral("Reset"), QStringLiteral("resetConfirm"), common::AppDialog::Accept);
    reset->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(style::lightBlue)));
    // co_await binds tighter than ==, so it is the awaited answer that is compared. Any outcome
    // other than Accepted counts as a no.
    co_return co_await common::dialogAnswer(dialog) == QDialog::Accepted;
}

// Lists the packages one per line below the question. As a coroutine it takes the list by value,
// so its copy does not depend on the caller's variable.
QCoro::Task<bool> showPackageInstallDialog(QWidget* parent, QStringList packages)
{
    auto* dialog = new common::AppDialog(parent, QStringLiteral("패키지 설치"));
    dialog->setObjectName(QStringLiteral("packageInstallDialog"));
    dialog->setText(QStringLiteral("다음 패키지를 설치할까요?\n\n") + packages.join(QLatin1Char('\n')));
    dialog->addButton(QStringLiteral("취소"), QStringLiteral("packageInstallCancel"), common::AppDialog::Reject);
    dialog->addButton(QStringLiteral("설치"), QStringLiteral("packageInstallConfirm"), common::AppDialog::Accept);
    co_return co_await common::dialogAnswer(dialog) == QDialog::Accepted;
}

// A plain frame in spite of its name: it has no window or modality of its own, and
// DialogScenarioHost puts it into an AppDialog as the body. Both texts stay empty until the first
// setProgress.
PackageInstallProgressDialog::PackageInstallProgressDialog(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("packageInstallProgress"));
    setMinimumWidth(320);
    setStyleSheet(QStringLiteral("#packageInstallProgress { background: %1; border-radius: 8px; }")
                      .arg(style::css(style::grey900)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    message_ = label(QString(), QStringLiteral("color: white; font-size: 16px;"), this);
    message_->setObjectName(QStringLiteral("progressMessage"));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(4);
    status_ = label(QString(), QStringLiteral("color: %1; font-size: 14px;").arg(style::css(style::grey)), this);
    status_->setObjectName(QStringLiteral("progressStatus"));
    column->addWidget(message_);
    column->addWidget(bar_);
    column->addWidget(status_);
}

void PackageInstallProgressDialog::setProgress(const PackageInstallProgress& progress)
{
    message_->setText(QStringLiteral("Installing ") + progress.message + QStringLiteral("..."));
    // The fraction is expected between 0 and 1 and is scaled to the bar's range of 0 to 1000,
    // dropping the rest: 0.25 gives 250 and 0.3337 gives 333. QProgressBar ignores a value outside
    // its range, so 1.2 would leave the bar where it was.
    bar_->setValue(int(progress.fraction * 1000));
    status_->setText(progress.status);
}

QString PackageInstallProgressDialog::messageText() const { return message_->text(); }
QString PackageInstallProgressDialog::statusText() const { return status_->text(); }

// Output and error are each left out when empty, heading included, so a result with neither has an
// empty details area. The texts can be selected with the mouse for copying.
ScriptResultCard::ScriptResultCard(const ScriptResult& result, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("scriptResultCard"));
    setStyleSheet(QStringLiteral("#scriptResultCard { background: %1; border-radius: 4px; }").arg(style::css(style::grey800)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    auto* title = new QToolButton(this);
    title->setObjectName(QStringLiteral("scriptResultTitle"));
    title->setText(result.scriptName);
    title->setCheckable(true);
    title->setAutoRaise(true);
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; border: none; text-align: left;"));
    column->addWidget(title);
    details_ = new QWidget(this);
    auto* rows = new QVBoxLayout(details_);
    rows->setContentsMargins(0, 0, 0, 0);
    const QString body = QStringLiteral("color: %1;").arg(style::css(Qt::white, 0.7));
    if (!result.output.isEmpty()) {
        rows->addWidget(label(QStringLiteral("Output"), QStringLiteral("color: %1;").arg(style::css(style::green)), details_));
        auto* text = label(result.output, body, details_);
        text->setObjectName(QStringLiteral("scriptResultOutput"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(text);
    }
    if (!result.error.isEmpty()) {
        rows->addWidget(label(QStringLiteral("Error"), QStringLiteral("color: %1;").arg(style::css(style::red)), details_));
        auto* text = label(result.error, body, details_);
        text->setObjectName(QStringLiteral("scriptResultError"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rows->addWidget(text);
    }
    column->addWidget(details_);
    // Hidden before the toggle is connected, which matches the unchecked state the title button
    // starts in.
    details_->hide();
    connect(title, &QToolButton::toggled, this, &ScriptResultCard::setExpanded);
}

void ScriptResultCard::setExpanded(bool expanded) { details_->setVisible(expanded); }
bool ScriptResultCard::isExpanded() const { return details_->isVisible(); }

// Does not wait for the user: it opens the dialog and returns it at once. The cards copy the texts
// they show, so the results need not outlive the call.
common::AppDialog* showScriptResults(QWidget* parent, const QList<ScriptResult>& results, std::function<void()> onClosed)
{
    auto* dialog = new common::AppDialog(parent, QStringLiteral("Script Execution Results"));
    dialog->setObjectName(QStringLiteral("scriptResultsDialog"));
    // Appended to the present style sheet, so the card keeps its other rules; the object name
    // limits the new one to the card itself.
    dialog->card()->setStyleSheet(dialog->card()->styleSheet() + QStringLiteral(" QFrame#%1 { background: %2; }")
                                                                     .arg(dialog->card()->objectName(), style::css(style::grey900)));
    dialog->titleLabel()->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: bold;"));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("scriptResultsList"));
    auto* column = new QVBoxLayout(list);
    column->setSpacing(8);
    for (const ScriptResult& result : results)
        column->addWidget(new ScriptResultCard(result, list));
    // Takes up the spare height, so that a few cards stay at the top instead of being spread out.
    column->addStretch(1);
    scroll->setWidget(list);
    dialog->setBody(scroll);
    QPushButton* close = dialog->addButton(QStringLiteral("닫기"), QStringLiteral("scriptResultsClose"), common::AppDialog::Accept);
    // Tied to the button and not to the end of the dialog, so dismissing it in another way does
    // not run onClosed. The callback is copied into the handler, and an empty one is skipped.
    QObject::connect(close, &QPushButton::clicked, dialog, [onClosed] {
        if (onClosed)
            onClosed();
    });
    const QSize window = dialog->windowSize();
    // Four fifths of the window: 1280 by 720 gives 1024 by 576. Multiplying first matters, because
    // 8 / 10 alone is 0 in whole numbers.
    dialog->resizeCard(QSize(window.width() * 8 / 10, window.height() * 8 / 10));
    dialog->open();
    return dialog;
}

DialogScenarioHost::DialogScenarioHost(QWidget* screen) : screen_(screen) {}

// The user cannot dismiss the progress dialog, so it must not be left open when its host goes.
DialogScenarioHost::~DialogScenarioHost() { closeProgress(); }

bool DialogScenarioHost::isShown() const { return screen_ && screen_->isVisible(); }

// The message is dropped when no snack bar host is found. Tones other than Success and Failure get
// the standard colour.
void DialogScenarioHost::showSnackBar(const QString& message, std::chrono::milliseconds duration, SnackTone tone)
{
    common::SnackBarHost* host = common::findSnackBarHost(screen_);
    if (!host)
        return;
    const common::SnackBarColor color = tone == SnackTone::Success   ? common::SnackBarColor::green
                                        : tone == SnackTone::Failure ? common::SnackBarColor::red
                                                                     : common::SnackBarColor::standard;
    host->showSnackBar(message, duration, color);
}

// The first call builds and opens the dialog, and later calls only pass new values to the same
// one. After closeProgress the pointer is null, so the next call starts a fresh dialog.
void DialogScenarioHost::showProgress(const PackageInstallProgress& progress)
{
    if (!progressDialog_) {
        progressDialog_ = new common::AppDialog(screen_);
        progressDialog_->setObjectName(QStringLiteral("progressDialog"));
        progress_ = new PackageInstallProgressDialog(progressDialog_);
        progressDialog_->setBody(progress_);
        // The frame only holds the dark box.
        progressDialog_->setPadding(0);
        progressDialog_->setCornerRadius(8);
        progressDialog_->card()->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; }")
                                                   .arg(progressDialog_->card()->objectName(), style::css(style::grey900)));
        // Only the run closes it: Esc and taps outside do nothing.
        QObject::connect(progressDialog_, &QDialog::rejected, progressDialog_, [dialog = progressDialog_] {
            // QDialog has already hidden itself when it emits rejected, so opening it here brings
            // it back. The captured QPointer keeps this from touching a deleted dialog.
            if (dialog)
                dialog->open();
        });
        progressDialog_->open();
    }
    progress_->setProgress(progress);
}

// Does nothing without an open dialog, so repeated calls are fine. Disconnecting removes the
// handler that reopens the dialog, so nothing brings it back afterwards, and clearing both
// pointers lets showProgress build a new one.
void DialogScenarioHost::closeProgress()
{
    if (!progressDialog_)
        return;
    progressDialog_->disconnect();
    progressDialog_->accept();
    progressDialog_ = nullptr;
    progress_ = nullptr;
}

// With the screen gone there is nobody to ask, and the answer is no, so nothing is installed
// unconfirmed. The same rule holds for the two questions below.
QCoro::Task<bool> DialogScenarioHost::confirmPackageInstall(QStringList packages)
{
    if (!screen_)
        co_return false;
    co_return co_await showPackageInstallDialog(screen_, packages);
}

QCoro::Task<std::optional<QString>> DialogScenarioHost::askPythonPath(QString current)
{
    if (!screen_)
        co_return std::nullopt;
    co_return co_await showPythonPathDialog(screen_, current);
}

QCoro::Task<bool> DialogScenarioHost::confirmEnvironmentReset()
{
    if (!screen_)
        co_return false;
    co_return co_await showResetEnvironmentDialog(screen_);
}

} // namespace vantorel::automation
