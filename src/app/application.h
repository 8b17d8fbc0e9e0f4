#pragma once

#include "core/state/stream.h"

#include <QCoroTask>
#include <QStringList>
#include <memory>

class QMainWindow;
class QWidget;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::platform {
class WindowChannel;
}

namespace vantorel::app {

// One run of the program: the main window, or a tasks window when the
// arguments say "multi_window <id> [payload]". Holds the window, its channel and
// the sign-in listener for the life of the process.
class Application {
public:
    Application();
    ~Application();

    // Starts the run on the event loop. When start-up fails, the event loop
    // ends with the failure's exit code (1 unless it says otherwise).
    void start(QStringList arguments);

private:
    QCoro::Task<> run(QStringList arguments);
    QCoro::Task<> runMainWindow(QStringList arguments);
    QCoro::Task<> runTasksWindow(int windowId, QStringList arguments);

    std::unique_ptr<platform::WindowChannel> channel_;
    std::unique_ptr<QMainWindow> mainWindow_;
    std::unique_ptr<state::ProviderContainer> tasksContainer_;
    std::unique_ptr<QWidget> tasksWindow_;
    state::StreamSubscription authListener_;
};

} // namespace vantorel::app
