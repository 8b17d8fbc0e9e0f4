// The automation engine's hot paths against a real interpreter:
// - one request through the session (write, run "pass", read the reply);
// - a scenario run of 200 inline cells, per cell, without the pause between
//   cells (set to 0 here; a run adds 100 ms per cell on top).
// The shared environment is made once in a temporary data folder (a few seconds).
// Run by hand: build/bench/automation/automation_bench

#include "features/automation/models/script_node.h"
#include "features/automation/services/python_session.h"
#include "features/automation/services/py_installer_service.h"
#include "features/automation/services/scenario_host.h"
#include "features/automation/services/scenario_python.h"
#include "features/automation/services/scenario_runner.h"
#include "features/automation/services/virtual_environment_manager.h"
#include "platform/preferences/preferences.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <chrono>
#include <benchmark/benchmark.h>

using namespace vantorel::automation;

namespace {

// Runs the event loop until the task ends; rethrows its failure.
template <typename T>
T wait(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    // Stores the outcome in the locals above by reference. That holds because wait() does not
    // return before one of them is set.
    auto relay = [&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            // Kept here and rethrown after the loop, so the failure surfaces on the caller's stack
            // and not inside the event loop.
            error = std::current_exception();
        }
        loop.quit();
    };
    auto running = relay();
    // A QCoro task starts running as soon as it is called, so it may be done already. Its quit()
    // then came before exec() and had no effect, and entering the loop now would wait forever.
    if (!value && !error)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

// Answers for a user who is not there: no package install, no interpreter path, no reset. A prompt
// during a run gets its answer at once instead of holding up the benchmark.
class QuietHost : public ScenarioHost {
public:
    bool isShown() const override { return true; }
    void showSnackBar(const QString&, std::chrono::milliseconds, SnackTone) override {}
    void showProgress(const PackageInstallProgress&) override {}
    void closeProgress() override {}
    QCoro::Task<bool> confirmPackageInstall(QStringList) override { co_return false; }
    QCoro::Task<std::optional<QString>> askPythonPath(QString) override { co_return std::nullopt; }
    QCoro::Task<bool> confirmEnvironmentReset() override { co_return false; }
};

// Gives wait() a task with a value to store, here the number of script results.
QCoro::Task<int> runScenario(ScenarioRunner* runner, ScriptNodePtr root)
{
    co_await runner->executeScripts(root);
    co_return int(runner->scriptResults().size());
}

void sessionRoundTrip(benchmark::State& state)
{
    PythonSession session(VirtualEnvironmentManager::instance());
    // One request before the loop keeps the cost of the session's first use out of the timing.
    wait(session.execute(QStringLiteral("pass")));
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(session.execute(QStringLiteral("pass"))));
}
BENCHMARK(sessionRoundTrip)->Unit(benchmark::kMillisecond);

void runOfInlineCells(benchmark::State& state)
{
    QTemporaryDir folder;
    vantorel::platform::Preferences preferences(folder.filePath(QStringLiteral("preferences.ini")));
    QuietHost host;
    ScenarioPython python(host, preferences, VirtualEnvironmentManager::instance(), PyInstallerService::instance());
    python.setPythonPath(QStringLiteral(BASE_PYTHON));
    ScenarioRunner runner(host, python);
    runner.setCellPause(std::chrono::milliseconds(0));
    constexpr int cells = 200;
    ScriptNode::Options options;
    options.isCustomScript = true;
    // The cells run from "x = 0" to "x = 199": one assignment each, so the time is nearly all the
    // engine's own work.
    for (int i = 0; i < cells; ++i)
        options.customScriptCells.append(QStringLiteral("x = %1").arg(i));
    auto script = std::make_shared<ScriptNode>(QStringLiteral("bench"), QStringLiteral("bench"), options);
    auto root = std::make_shared<ScriptNode>(QStringLiteral("root"), QStringLiteral("Root"));
    root->children.append(script);
    // Warms up the session the runner uses, for the same reason as in sessionRoundTrip.
    wait(python.session().execute(QStringLiteral("pass")));
    // Timed separately from the library's clock, because the per-cell counter needs the total in
    // milliseconds.
    std::chrono::duration<double, std::milli> spent{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(wait(runScenario(&runner, root)));
        spent += std::chrono::steady_clock::now() - start;
    }
    // With 5 iterations of 200 cells, 400 ms in total gives 400 / 1000 = 0.4 ms per cell.
    state.counters["ms_per_cell"] = spent.count() / (double(state.iterations()) * cells);
    python.dispose();
}
BENCHMARK(runOfInlineCells)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir data;
    // Set before the first use of VirtualEnvironmentManager, so that the environment is made in
    // the temporary folder and not in the user's own data folder.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    QCoreApplication app(argc, argv);
    VirtualEnvironmentManager::instance().setBaseInterpreter(QStringLiteral(BASE_PYTHON));
    // Needs the application object for its event loop, and comes before the benchmarks so that
    // making the environment is not counted in them.
    wait(VirtualEnvironmentManager::instance().getVirtualEnvironment());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
