#pragma once

#include "common/multi_window/multi_window_payload.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::platform {
class WindowChannel;
}

namespace vantorel::calendar {

// The root view of a tasks window, a window of its own beside the main window
// with a provider container of its own. When it starts it answers the main
// window on the window channel: "bootstrap" with {"ack": true},
// "request-foreground" by coming forward, then {"status": "focused"}. It tells
// the main window (id 0) of its changes. For now it shows its project and who
// is signed in; today's todo panel takes that place with the calendar.
class TasksWindowApp : public QWidget {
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

private:
    int windowId_;
    MultiWindowPayload payload_;
    platform::WindowChannel& channel_;
};

} // namespace vantorel::calendar
