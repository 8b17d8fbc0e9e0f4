#pragma once

#include "common/multi_window/multi_window_payload.h"
#include "common/services/snack_bar_host.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace vantorel::common {
class SnackBar;
}

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::platform {
class WindowChannel;
}

namespace vantorel::calendar {

class TodayTodoPanel;

// The root view of a tasks window, a window of its own beside the main window
// with a provider container of its own: a title bar over today's todo panel.
// It answers the main window on the window channel: "bootstrap" with a
// snack bar and {"ack": true}, "refresh-tasks" by redrawing the panel, then
// {"refreshed": true}, "request-foreground" by coming forward, then
// {"status": "focused"}. It tells the main window (id 0) of every todo change.
class TasksWindowApp : public QWidget, public common::SnackBarHost {
    Q_OBJECT
public:
    TasksWindowApp(int windowId, MultiWindowPayload payload, state::ProviderContainer& container,
                   platform::WindowChannel& channel, QWidget* parent = nullptr);

    int windowId() const { return windowId_; }
    const MultiWindowPayload& payload() const { return payload_; }

    // To the main window: a todo's completion was toggled, the tasks changed,
    // the user asks for the main window. The main window's answer, if any.
    QCoro::Task<std::optional<QJsonValue>> notifyTodoToggled(QString todoId, bool isCompleted);
    QCoro::Task<std::optional<QJsonValue>> notifyTasksMutated();
    QCoro::Task<std::optional<QJsonValue>> requestMainWindowFocus();

    // This window's answer to a call from another window.
    std::optional<QJsonValue> handleMethodCall(const QString& method, const QJsonValue& arguments, int fromWindowId);

    TodayTodoPanel& panel() const { return *panel_; }
    common::SnackBar& snackBar() const { return *snackBar_; }
    void showSnackBar(const QString& message, std::chrono::milliseconds duration) override;
    void showSnackBar(const QString& message, std::chrono::milliseconds duration,
                      common::SnackBarColor color) override;

    static constexpr QRect initialGeometry{64, 64, 360, 640};

private:
    QWidget* buildTitleBar();
    // Sends a call to the main window without waiting for its answer.
    void notifyMainWindow(QCoro::Task<std::optional<QJsonValue>> call);

    int windowId_;
    MultiWindowPayload payload_;
    platform::WindowChannel& channel_;
    TodayTodoPanel* panel_;
    common::SnackBar* snackBar_;
};

} // namespace vantorel::calendar
