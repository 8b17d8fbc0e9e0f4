#include "app/application.h"

#include "app/app_container.h"
#include "app/auth_state_listener.h"
#include "app/backend_instance.h"
#include "app/bootstrap.h"
#include "app/deep_link.h"
#include "app/main_window_method_handler.h"
#include "app/session_wait.h"
#include "app/tessaline.h"
#include "app/window_setup.h"
#include "backend/backend_client.h"
#include "common/services/backend_providers.h"
#include "common/multi_window/multi_window_payload.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/views/tasks_window_app.h"
#include "platform/window_channel/window_channel.h"

#include <QCoreApplication>
#include <QMainWindow>

namespace vantorel::app {

namespace {

constexpr int mainWindowId = 0;

void endEventLoop(int exitCode)
{
    // Queued: the loop may not be running yet when start-up fails at once.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void logTasksWindowOpened(const MultiWindowPayload& payload)
{
    vlog::info("[TasksWindow] Window ", payload.windowId, " opened: entry ", multiWindowEntryName(payload.entry),
               ", project ", payload.projectId.value_or(QStringLiteral("(none)")));
}

QMainWindow* makeMainWindow()
{
    auto* window = new QMainWindow();
    window->setObjectName(QStringLiteral("MainWindow"));
    window->setWindowTitle(QStringLiteral("Vantorel"));
    setMainWindowFlags(*window);
    return window;
}

} // namespace

Application::Application() = default;

Application::~Application()
{
    authListener_.cancel();
    tasksWindow_.reset();
    tasksContainer_.reset();
    mainWindow_.reset();
    channel_.reset();
    // Before the toolkit goes: the client's network objects must not outlive it.
    common::provideBackend(container(), nullptr, nullptr);
    disconnectBackend();
}

void Application::start(QStringList arguments)
{
    [](Application* self, QStringList arguments) -> QCoro::Task<> {
        try {
            co_await self->run(std::move(arguments));
        } catch (const StartupExit& exit) {
            endEventLoop(exit.exitCode());
        } catch (const std::exception& e) {
            vlog::error("Start-up failed: ", e.what());
            endEventLoop(1);
        }
    }(this, std::move(arguments));
}

QCoro::Task<> Application::run(QStringList arguments)
{
    const std::optional<MultiWindowPayload> payload = MultiWindowPayload::tryParse(arguments);
    if (payload && payload->entry == MultiWindowEntry::tasks)
        co_await runTasksWindow(payload->windowId, arguments);
    else
        co_await runMainWindow(arguments);
}

QCoro::Task<> Application::runMainWindow(QStringList arguments)
{
    // A link for a main window that runs already goes to it; this start ends.
    if (co_await handOverDeepLink(arguments))
        throw StartupExit(0, QStringLiteral("the link went to the running main window"));
    co_await bootstrapSharedServices(false, true);
    // The update checker's first check waits its pause: the window is built
    // meanwhile, and shown once the check is done.
    QCoro::Task<> updateChecks = startUpdateChecks();

    mainWindow_.reset(makeMainWindow());

    channel_ = std::make_unique<platform::WindowChannel>(mainWindowId);
    try {
        co_await channel_->listen();
        channel_->setMethodHandler(mainWindowMethodHandler(container(), mainWindow_.get()));
    } catch (const Error& e) {
        // Another main window holds the channel: this one runs without tasks windows' calls.
        vlog::warn("[Startup] ", e.message());
    }

    authListener_ = listenToAuthStateChanges(backendClient().auth(), container());
    handleDeepLinkArgs(arguments, container());
    mainWindow_->setCentralWidget(new Tessaline(container()));
    // While the update check waits, the window is laid out and painted once
    // unseen, so it opens at once when the check is done.
    prepareWindow(*mainWindow_);

    co_await std::move(updateChecks);
    configureWindow(*mainWindow_);
}

QCoro::Task<> Application::runTasksWindow(int windowId, QStringList arguments)
{
    // The channel opens first, so the opener finds the window at once; its
    // calls wait until the root view below answers them.
    channel_ = std::make_unique<platform::WindowChannel>(windowId);
    co_await channel_->listen();

    co_await bootstrapSharedServices(false, false);
    co_await waitForSupabaseSession(backendClient().auth());

    const std::optional<MultiWindowPayload> payload = MultiWindowPayload::tryParse(arguments);
    tasksContainer_ = std::make_unique<state::ProviderContainer>();
    provideShellServices(*tasksContainer_);
    auto* view = new calendar::TasksWindowApp(windowId, *payload, *tasksContainer_, *channel_);
    tasksWindow_.reset(view);
    logTasksWindowOpened(*payload);
    view->show();
}

} // namespace vantorel::app
