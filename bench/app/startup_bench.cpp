// Start-up and memory of the application beside a bare Qt window built the same
// way, from the same run: each round starts both programs (in turn, as separate
// processes) on this machine's display and takes
//   - the time from starting the process to the first paint of its window on
//     screen, for the application its signed-in main window, less the updater's
//     pause before the window is made (2 s, timed by the application's log lines),
//     and the steps on the way;
//   - the resident memory a few seconds after that paint (signed in, idle, no
//     web view opened).
// An in-process devserver on a throwaway database (see run_startup_bench.sh)
// answers the application; the signed-in session is saved where it looks first.
//   startup_bench [rounds]    (default 9; the first round is a warm-up, not counted)
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "platform/secure_storage/file_secure_storage.h"
#include "support/backend/backend_harness.h"
#include "support/widgets/await.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace vantorel;

namespace {

constexpr int settleMs = 4000;
constexpr int runTimeoutMs = 60000;

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// One start, in milliseconds from starting the process.
struct Run {
    double main = -1;       // the program's main() is entered (its libraries loaded)
    double toolkit = -1;    // QApplication made
    double pauseStart = -1; // the updater's pause begins (application only)
    double pauseEnd = -1;   // and ends: the update check starts
    double paint = -1;      // the window's first paint is on screen
    double rssMib = -1;

    bool complete(bool paused) const { return paint >= 0 && (!paused || (pauseStart >= 0 && pauseEnd >= 0)); }
    double pause() const { return pauseStart >= 0 ? pauseEnd - pauseStart : 0; }
    double startUp() const { return paint - pause(); }
};

// One start of `program`; the devserver keeps answering while it runs. The
// application's log lines are timed as they arrive (it flushes each one).
Run runOnce(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    Run run;
    long long started = 0;
    const auto sinceStart = [&](long long ns) { return double(ns - started) / 1e6; };
    QByteArray pending;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        const long long arrived = monotonicNs();
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const QList<QByteArray> parts = line.split(' ');
            if (line.contains("Initializing auto updater"))
                run.pauseStart = sinceStart(arrived);
            else if (line.contains("Checking for updates at"))
                run.pauseEnd = sinceStart(arrived);
            else if (parts.size() != 2)
                continue;
            else if (parts[0] == "main_ns")
                run.main = sinceStart(parts[1].toLongLong());
            else if (parts[0] == "toolkit_ns")
                run.toolkit = sinceStart(parts[1].toLongLong());
            else if (parts[0] == "paint_ns")
                run.paint = sinceStart(parts[1].toLongLong());
            else if (parts[0] == "rss_kib")
                run.rssMib = parts[1].toDouble() / 1024.0;
        }
    });
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(runTimeoutMs, &loop, &QEventLoop::quit);
    started = monotonicNs();
    process.start(program, {});
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        std::fprintf(stderr, "%s did not finish\n", qPrintable(program));
        return {};
    }
    return run;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Series {
    std::vector<double> startUp, main, toolkit, toPause, afterPause, rss;

    void add(const Run& run)
    {
        startUp.push_back(run.startUp());
        main.push_back(run.main);
        toolkit.push_back(run.toolkit - run.main);
        if (run.pauseStart >= 0) {
            toPause.push_back(run.pauseStart - run.toolkit);
            afterPause.push_back(run.paint - run.pauseEnd);
        }
        rss.push_back(run.rssMib);
    }

    void print(const char* name) const
    {
        const auto [lo, hi] = std::minmax_element(startUp.begin(), startUp.end());
        std::printf("%-36s start-up %6.1f ms (%.1f–%.1f)   resident %6.1f MiB\n", name, median(startUp),
                    startUp.empty() ? -1 : *lo, startUp.empty() ? -1 : *hi, median(rss));
        std::printf("%-36s   loading %.1f, QApplication %.1f", "", median(main), median(toolkit));
        if (!toPause.empty())
            std::printf(", on to the pause %.1f, pause to paint %.1f", median(toPause), median(afterPause));
        else
            std::printf(", on to paint %.1f", median(startUp) - median(main) - median(toolkit));
        std::printf(" ms\n");
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(2, atoi(argv[1])) : 9;
    const QString folder = QCoreApplication::applicationDirPath();

    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString assets = work.filePath(QStringLiteral("assets"));
    for (const QString& dir : {home, profile, assets})
        QDir().mkpath(dir);
    QFile(assets + QStringLiteral("/.env")).open(QIODevice::WriteOnly);
    qputenv("VANTOREL_PROFILE_DIR", profile.toUtf8());

    testing::BackendHarness harness;
    const testing::TestUser ann = harness.createUser(QStringLiteral("ann@example.com"));
    {
        backend::BackendClient client{QUrl(harness.baseUrl()), harness.anonKey()};
        client.auth().setStorage(std::make_shared<platform::FileSecureStorage>(platform::FileSecureStorage::defaultFilePath()));
        testing::await(client.auth().initialize());
        testing::await(client.auth().signInWithPassword(ann.email, Secret(QStringLiteral("password-123"))));
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("VANTOREL_PROFILE_DIR"), profile);
    environment.insert(QStringLiteral("VANTOREL_ASSETS_DIR"), assets);
    environment.insert(QStringLiteral("SUPABASE_URL"), harness.baseUrl());
    environment.insert(QStringLiteral("SUPABASE_ANON_KEY"), harness.anonKey().reveal());
    environment.insert(QStringLiteral("RELEASE_SITE_BASE_URL"), harness.baseUrl());
    environment.insert(QStringLiteral("VANTOREL_PROBE_SETTLE_MS"), QString::number(settleMs));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    Series application, bareWindow;
    for (int round = 0; round < rounds; ++round) {
        // A runtime folder of its own per start: no window channel left from the one before.
        const QString runtime = work.filePath(QStringLiteral("runtime-%1").arg(round));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        const Run bare = runOnce(folder + QStringLiteral("/bare_window_probe"), environment);
        const Run shown = runOnce(folder + QStringLiteral("/startup_probe"), environment);
        std::fprintf(stderr, "round %d: application %.1f ms (pause %.1f) %.1f MiB, bare window %.1f ms %.1f MiB\n", round,
                     shown.startUp(), shown.pause(), shown.rssMib, bare.startUp(), bare.rssMib);
        if (round == 0 || !shown.complete(true) || !bare.complete(false))
            continue;
        application.add(shown);
        bareWindow.add(bare);
    }
    std::printf("medians of %zu rounds: process start to the first paint on screen, less the updater's pause;\n"
                "resident memory %d s after that paint\n",
                application.startUp.size(), settleMs / 1000);
    application.print("application, signed in, no web view");
    bareWindow.print("bare Qt window");
    return application.startUp.empty() ? 1 : 0;
}
