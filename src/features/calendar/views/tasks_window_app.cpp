#include "features/calendar/views/tasks_window_app.h"

#include "app/window_setup.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/authentication/views/sign_in_state_text.h"
#include "platform/window_channel/window_channel.h"

#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace {
constexpr int mainWindowId = 0;
const QString todoToggle = QStringLiteral("todo-toggle");
const QString tasksMutated = QStringLiteral("tasks-mutated");
const QString requestFocus = QStringLiteral("request-focus");
} // namespace

TasksWindowApp::TasksWindowApp(int windowId, MultiWindowPayload payload, state::ProviderContainer& container,
                               platform::WindowChannel& channel, QWidget* parent)
    : QWidget(parent), windowId_(windowId), payload_(std::move(payload)), channel_(channel)
{
    setObjectName(QStringLiteral("TasksWindowApp"));
    setWindowTitle(QStringLiteral("Vantorel"));

    auto* project = new QLabel(payload_.projectId.value_or(QString()), this);
    project->setObjectName(QStringLiteral("projectId"));
    auto* signInState = new QLabel(this);
    signInState->setObjectName(QStringLiteral("signInState"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(project);
    layout->addWidget(signInState);
    layout->addStretch();

    const auto show = [signInState](const state::AsyncValue<std::optional<backend::User>>& value) {
        signInState->setText(authentication::signInStateText(value));
    };
    show(container.watch(authentication::authStateProvider, this, show));

    channel_.setMethodHandler([this](const QString& method, const QJsonValue& arguments, int from) {
        return handleMethodCall(method, arguments, from);
    });
}

std::optional<QJsonValue> TasksWindowApp::handleMethodCall(const QString& method, const QJsonValue&, int)
{
    if (method == u"bootstrap")
        return QJsonObject{{QStringLiteral("ack"), true}};
    if (method == u"request-foreground") {
        app::bringForward(*this);
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("focused")}};
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QJsonValue>> TasksWindowApp::notifyTodoToggled(QString todoId, bool isCompleted)
{
    QJsonObject arguments;
    arguments.insert(QLatin1String("todoId"), todoId);
    arguments.insert(QLatin1String("isCompleted"), isCompleted);
    return channel_.invokeMethod(mainWindowId, todoToggle, arguments);
}

QCoro::Task<std::optional<QJsonValue>> TasksWindowApp::notifyTasksMutated()
{
    QJsonObject arguments;
    arguments.insert(QLatin1String("windowId"), windowId_);
    return channel_.invokeMethod(mainWindowId, tasksMutated, arguments);
}

QCoro::Task<std::optional<QJsonValue>> TasksWindowApp::requestMainWindowFocus()
{
    return channel_.invokeMethod(mainWindowId, requestFocus, QJsonObject());
}

} // namespace vantorel::calendar
