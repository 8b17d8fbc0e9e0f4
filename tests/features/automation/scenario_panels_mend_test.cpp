// What closing a panel or a box leaves behind on the scenario screen: the
// saved-script browser, closed by a click outside or by adding a script,
// leaves nothing over the canvas; a package install that fails closes its
// progress box (a real environment made by Debian's interpreter, pip without
// an index).

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/widgets/app_dialog.h"
#include "core/state/provider_container.h"
#include "features/automation/models/script_node.h"
#include "features/automation/services/py_installer_service.h"
#include "features/automation/services/scenario_python.h"
#include "features/automation/services/scenario_runner.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "features/automation/views/canvas/scenario_canvas.h"
#include "features/automation/views/library/server_script_browser_panel.h"
#include "features/automation/views/new_scenario_screen.h"
#include "features/automation/views/widgets/scenario_dialogs.h"
#include "scenario_fixture.h"
#include "platform/preferences/preferences.h"
#include "support/backend/backend_harness.h"
#include "support/backend/connect_app.h"
#include "support/widgets/await.h"
#include "support/widgets/snack_bar_recorder.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vantorel;
using namespace automation;
using testing::await;
using testing::waitFor;

namespace {

// The screen's own dialogs, with the install question answered yes.
class AnsweringHost : public DialogScenarioHost {
public:
    using DialogScenarioHost::DialogScenarioHost;
    int progressShown = 0;
    void showProgress(const PackageInstallProgress& progress) override
    {
        ++progressShown;
        DialogScenarioHost::showProgress(progress);
    }
    QCoro::Task<bool> confirmPackageInstall(QStringList) override { co_return true; }
};

bool progressBoxShown()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("progressDialog") && top->isVisible())
            return true;
    return false;
}

// The widget a click at `at` (in the screen's body) lands on belongs to the canvas.
bool reachesCanvas(NewScenarioScreen* screen, QPoint at)
{
    QWidget* body = testing::findChild<QWidget>(screen, QStringLiteral("scenarioBody"));
    QWidget* hit = body ? body->childAt(at) : nullptr;
    for (QWidget* w = hit; w; w = w->parentWidget())
        if (w == screen->canvas())
            return true;
    return false;
}

} // namespace

class ScenarioPanelsMendTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::BackendHarness> harness;
    std::unique_ptr<testing::AppContainer> container;
    QTemporaryDir data;

private slots:
    void initTestCase()
    {
        // The environment of every child: under this test's data folder, pip without an index.
        testing::usePythonEnvironment(data);
        harness = std::make_unique<testing::BackendHarness>();
        const testing::TestUser ann = testing::signUpWithProfile(*harness, QStringLiteral("ann@example.com"));
        QVERIFY(testing::connectApp(*harness));
        testing::signInApp(ann);
        container = std::make_unique<testing::AppContainer>();
    }
    void cleanupTestCase()
    {
        container.reset();
        testing::disconnectApp();
    }

    void closedBrowserLeavesTheCanvasReachable_data()
    {
        QTest::addColumn<bool>("byAdding");
        QTest::newRow("a click outside") << false;
        QTest::newRow("its add button") << true;
    }
    void closedBrowserLeavesTheCanvasReachable()
    {
        QFETCH(bool, byAdding);
        testing::SnackBarRecorder window;
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* screen = new NewScenarioScreen(*container, &window);
        column->addWidget(screen);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ScriptNode::Options options;
        options.isCustomScript = true;
        options.customScriptCells = {QStringLiteral("print(1)")};
        screen->addServerScriptToScenario(std::make_shared<ScriptNode>(QStringLiteral("A"), QStringLiteral("A"), options));
        QVERIFY(screen->canvas());
        const QPoint onCanvas(1000, 600); // right of the browser, where the panel's barrier lay
        QVERIFY(reachesCanvas(screen, onCanvas));

        screen->toggleServerScriptBrowser();
        QVERIFY(screen->browserPanel());
        QVERIFY(!reachesCanvas(screen, onCanvas)); // while it is open a click outside closes it
        if (byAdding) {
            screen->addServerScriptToScenario(std::make_shared<ScriptNode>(QStringLiteral("B"), QStringLiteral("B"), options));
        } else {
            QWidget* barrier = testing::findChild<QWidget>(screen, QStringLiteral("browserBarrier"));
            QVERIFY(barrier);
            QTest::mouseClick(barrier, Qt::LeftButton, {}, barrier->mapFrom(screen, onCanvas));
        }
        QVERIFY(waitFor([&] { return !screen->browserPanel(); }));
        QVERIFY(reachesCanvas(screen, onCanvas));
        QVERIFY(!testing::findChild<QWidget>(screen, QStringLiteral("browserBarrier"))->isVisible());
    }

    void failedInstallClosesItsProgressBox()
    {
        QWidget screen;
        screen.resize(800, 600);
        screen.show();
        AnsweringHost host(&screen);
        platform::Preferences preferences(data.filePath(QStringLiteral("preferences.ini")));
        ScenarioPython python(host, preferences, VirtualEnvironmentManager::instance(), PyInstallerService::instance());
        python.setPythonPath(QStringLiteral(BASE_PYTHON));
        ScenarioRunner runner(host, python);

        const RunResult result = await(runner.runPipCommand(QStringLiteral("pip install no_such_package_here")));
        QCOMPARE(result.error, QStringLiteral("Failed packages: no_such_package_here"));
        QVERIFY(host.progressShown > 0); // pip's lines were shown while it ran
        QVERIFY(!progressBoxShown());
        python.dispose();
    }
};

QTEST_MAIN(ScenarioPanelsMendTest)
#include "scenario_panels_mend_test.moc"
