// The automation workspace's widgets: the variables overlay over a listing
// runner, the question dialogs answered by their buttons, the progress
// dialog of a run and the results dialog with its cards. With
// VANTOREL_SCREENSHOT_DIR set to a folder, each view is also saved there at
// 600×600 and 1280×800 (under xvfb-run with QT_QPA_PLATFORM=xcb the dialogs are in the pictures).

#include "common/widgets/app_dialog.h"
#include "features/automation/views/widgets/python_variables_overlay.h"
#include "features/automation/views/widgets/scenario_dialogs.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vantorel;
using namespace automation;
using testing::await;


namespace {

// Saves the window at both sizes when a folder is given.
void shoot(QWidget* window, const QString& name, const QList<QSize>& sizes = {QSize(600, 600), QSize(1280, 800)})
{
    // Without a folder the function returns before it resizes or waits, so an ordinary run keeps
    // each widget at the size its test gave it.
    const QString folder = testing::screenshotFolder();
    if (folder.isEmpty())
        return;
    for (const QSize size : sizes) {
        window->resize(size);
        // Dialogs centre themselves when shown: show them again over the new size.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Picks only visible top-level widgets whose parent sits in this window, such as an
            // open dialog. The window itself and unrelated top-level widgets stay untouched.
            if (top != window && top->isVisible() && top->parentWidget() && top->parentWidget()->window() == window) {
                top->hide();
                top->show();
            }
        }
        // Runs the event loop so that the resize, the layouts and the repaints are done before the
        // geometry is read and the picture taken.
        QTest::qWait(300);
        // On a real display the screen holds the dialogs above the window too.
        const QRect area = window->geometry();
        // Window id 0 stands for the whole screen, cut here to the window's rectangle, so a dialog
        // drawn above it is included. Elsewhere grab() renders the widget with its child widgets
        // only, which leaves out dialogs that are windows of their own.
        const QPixmap shot = QGuiApplication::platformName() == QStringLiteral("xcb")
                                 ? window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                 : window->grab();
        // The first arg() call fills folder and name together, the next two the size, giving for
        // example variables_overlay_600x600.png. The size in the name keeps the pictures of one
        // view apart.
        shot.save(QStringLiteral("%1/%2_%3x%4.png").arg(folder, name).arg(size.width()).arg(size.height()));
    }
}

// A runner that ignores the code it is handed and reports the same three variables each time, with
// an empty second field.
QCoro::Task<RunResult> listing(QString)
{
    // In a raw string \n stays a backslash and an n, as JSON needs it. Parsing the JSON then turns
    // the value of "lines" into five real lines.
    co_return RunResult{QStringLiteral(R"([{"name": "x", "value": "5", "type": "int"},
        {"name": "s", "value": "hi", "type": "str"},
        {"name": "lines", "value": "1\n2\n3\n4\n5", "type": "str"}])"),
                        QString()};
}

} // namespace

// Each slot builds its own window and controller or host on the stack, so no widget state passes
// from one test to the next.
class AutomationWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    // Listed in the runner's order; collapsing keeps the header; a value is
    // at most three lines; an ended session empties and hides the panel.
    void overlay()
    {
        QWidget canvas;
        canvas.setObjectName(QStringLiteral("canvas"));
        canvas.setStyleSheet(QStringLiteral("QWidget#canvas { background: #303030; }"));
        canvas.resize(600, 600);
        PythonVariablesController controller;
        auto* overlay = new PythonVariablesOverlay(listing, true, &controller, &canvas);
        overlay->move(16, 16);
        canvas.show();
        // The canvas is already shown and would have shown its child along with it, so this proves
        // that the overlay hides itself while it has no variables.
        QVERIFY(overlay->isHidden());
        // Runs the refresh to its end, so the listing has reached the overlay before the checks
        // below read it.
        await(controller.refreshVariables());
        QCOMPARE(overlay->variables().size(), 3);
        QCOMPARE(overlay->variables()[0].name, QStringLiteral("x"));
        QVERIFY(overlay->isVisible());
        const QList<QLabel*> values = overlay->findChildren<QLabel*>(QStringLiteral("variableValue"));
        QCOMPARE(values.size(), 3);
        // The five lines of the third value are cut to the first three, with the ellipsis directly
        // after the 3 and not on a line of its own.
        QCOMPARE(values[2]->text(), QStringLiteral("1\n2\n3…"));
        shoot(&canvas, QStringLiteral("variables_overlay"));

        testing::click(testing::findChild<QWidget>(overlay, QStringLiteral("variablesToggle")));
        QVERIFY(!overlay->isExpanded());
        // isVisible() also needs every ancestor to be shown, so this checks the overlay along with
        // its header.
        QVERIFY(testing::findChild<QWidget>(overlay, QStringLiteral("variablesHeader"))->isVisible());
        QVERIFY(!testing::findChild<QWidget>(overlay, QStringLiteral("variablesBody"))->isVisible());
        testing::click(testing::findChild<QWidget>(overlay, QStringLiteral("variablesToggle")));
        QVERIFY(testing::findChild<QWidget>(overlay, QStringLiteral("variablesBody"))->isVisible());

        controller.setSessionActive(false);
        QVERIFY(overlay->variables().isEmpty());
        QVERIFY(overlay->isHidden());
        // Fills the list again in a new session, so that clearVariables() is tried on a session
        // that is still active, a different path from ending it.
        controller.setSessionActive(true);
        await(controller.refreshVariables());
        controller.clearVariables();
        QVERIFY(overlay->variables().isEmpty());
    }

    // Each question dialog answers by its buttons; a dismissed one answers no.
    void questionDialogs()
    {
        QWidget screen;
        screen.resize(600, 600);
        screen.show();
        DialogScenarioHost host(&screen);
        QVERIFY(host.isShown());

        // The task is started by the call and waited for only after the click. Waiting here would
        // never end, since the answer comes from a button pressed further down.
        auto path = host.askPythonPath(QStringLiteral("/usr/bin/python3"));
        auto* field = testing::findChild<QLineEdit>(&screen, QStringLiteral("pythonPathField"));
        QCOMPARE(field->text(), QStringLiteral("/usr/bin/python3"));
        field->setText(QStringLiteral("/opt/python"));
        shoot(&screen, QStringLiteral("python_path_dialog"));
        testing::click(testing::findChild<QPushButton>(&screen, QStringLiteral("pythonPathOk")));
        // The answer is the edited text, not the path the dialog opened with. The task is moved
        // because it cannot be copied.
        QCOMPARE(await(std::move(path)), std::optional<QString>(QStringLiteral("/opt/python")));
        // Waits until the dialog object is gone, not merely hidden. Otherwise the next lookup
        // under the same names could find a widget of the old dialog.
        QVERIFY(testing::waitFor([&] { return !screen.QObject::findChild<QDialog*>(); }));

        auto cancelled = host.askPythonPath(QString());
        testing::click(testing::findChild<QPushButton>(&screen, QStringLiteral("pythonPathCancel")));
        // Cancelling gives no value at all, which a caller can tell apart from an empty path.
        QCOMPARE(await(std::move(cancelled)), std::nullopt);
        QVERIFY(testing::waitFor([&] { return !screen.QObject::findChild<QDialog*>(); }));

        auto install = host.confirmPackageInstall({QStringLiteral("requests"), QStringLiteral("numpy")});
        auto* text = testing::findChild<QLabel>(&screen, QStringLiteral("packageInstallDialogText"));
        QVERIFY(text->text().contains(QStringLiteral("다음 패키지를 설치할까요?")));
        // The packages stand one to a line, in the order they were passed.
        QVERIFY(text->text().contains(QStringLiteral("requests\nnumpy")));
        shoot(&screen, QStringLiteral("package_install_dialog"));
        testing::click(testing::findChild<QPushButton>(&screen, QStringLiteral("packageInstallConfirm")));
        QVERIFY(await(std::move(install)));
        QVERIFY(testing::waitFor([&] { return !screen.QObject::findChild<QDialog*>(); }));

        auto reset = host.confirmEnvironmentReset();
        shoot(&screen, QStringLiteral("reset_environment_dialog"));
        // Escape rejects a QDialog without a button being pressed, and the task must still finish,
        // with false.
        QTest::keyClick(testing::findChild<QDialog>(&screen, QStringLiteral("resetEnvironmentDialog")), Qt::Key_Escape);
        QVERIFY(!await(std::move(reset)));
    }

    // The progress dialog names the cell and shows the latest status; the
    // results dialog's cards open to their output and error.
    void progressAndResults()
    {
        QWidget screen;
        screen.resize(1280, 800);
        screen.show();
        DialogScenarioHost host(&screen);
        PackageInstallProgress progress;
        progress.message = QStringLiteral("Executing Cell 2/5...");
        progress.fraction = 0.4;
        host.showProgress(progress);
        auto* view = testing::findChild<PackageInstallProgressDialog>(&screen, QStringLiteral("packageInstallProgress"));
        // The dialog puts "Installing " before the message and "..." after it. The message already
        // ends in three dots, so six are expected.
        QCOMPARE(view->messageText(), QStringLiteral("Installing Executing Cell 2/5......"));
        // No status has been set yet, so the status line shows this text until the second update
        // brings one.
        QCOMPARE(view->statusText(), QStringLiteral("Executing..."));
        shoot(&screen, QStringLiteral("progress_dialog"));
        progress.status = QStringLiteral("Collecting vantorel_probe");
        // The second call must update the dialog already open: the check below reads the new
        // status through the view pointer found before it.
        host.showProgress(progress);
        QCOMPARE(view->statusText(), QStringLiteral("Collecting vantorel_probe"));
        host.closeProgress();
        QVERIFY(testing::waitFor([&] { return !screen.QObject::findChild<QDialog*>(QStringLiteral("progressDialog")); }));

        bool closed = false;
        // Each result holds a name, an output and an error. The three cover output alone, error
        // alone, and both together.
        const QList<ScriptResult> results{{QStringLiteral("A - Cell 1"), QStringLiteral("6\n"), QString()},
                                          {QStringLiteral("A - Cell 2"), QString(), QStringLiteral("Error: division by zero")},
                                          {QStringLiteral("A - Summary"), QStringLiteral("Executed 2 cells, 1 failed"),
                                           QStringLiteral("Some cells had errors - check individual cell results above")}};
        common::AppDialog* dialog = showScriptResults(&screen, results, [&closed] { closed = true; });
        const QList<ScriptResultCard*> cards = dialog->findChildren<ScriptResultCard*>();
        QCOMPARE(cards.size(), 3);
        // Even a card with an error starts collapsed and opens by a click on its title.
        QVERIFY(!cards[1]->isExpanded());
        testing::click(testing::findChild<QWidget>(cards[1], QStringLiteral("scriptResultTitle")));
        QVERIFY(cards[1]->isExpanded());
        QCOMPARE(testing::findChild<QLabel>(cards[1], QStringLiteral("scriptResultError"))->text(),
                 QStringLiteral("Error: division by zero"));
        // For an empty output no label is created at all, rather than a blank one.
        QVERIFY(!cards[1]->QObject::findChild<QLabel*>(QStringLiteral("scriptResultOutput")));
        // Opens the summary card as well, so the picture shows one with both output and error.
        testing::click(testing::findChild<QWidget>(cards[2], QStringLiteral("scriptResultTitle")));
        shoot(&screen, QStringLiteral("results_dialog"), {QSize(1280, 800)});
        testing::click(testing::findChild<QPushButton>(dialog, QStringLiteral("scriptResultsClose")));
        // Checked straight after the click with no wait: the callback has to run while the click
        // is handled, not when the dialog is deleted later.
        QVERIFY(closed);
        // Sized by the window it opens over.
        screen.resize(600, 600);
        // The first results dialog must be gone before the second opens, so that only one is in
        // the picture below.
        QVERIFY(testing::waitFor([&] { return !screen.QObject::findChild<QDialog*>(QStringLiteral("scriptResultsDialog")); }));
        // An empty callback is accepted here, as this test does not follow the closing of the
        // second dialog.
        common::AppDialog* small = showScriptResults(&screen, results, {});
        // The card takes 480 of the window's 600 pixels, that is 80%. The window has to be resized
        // before the dialog opens for this to hold.
        QCOMPARE(small->card()->width(), 480);
        shoot(&screen, QStringLiteral("results_dialog"), {QSize(600, 600)});
    }
};

// Generates a main() that creates the QApplication the widgets need and runs the private slots in
// the order they are declared.
QTEST_MAIN(AutomationWidgetsTest)
#include "automation_widgets_test.moc"
