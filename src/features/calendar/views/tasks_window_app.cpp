#include "features/calendar/views/tasks_window_app.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/bring_forward.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/calendar/views/widgets/today_todo_panel.h"
#include "platform/app_paths/assets_dir.h"
#include "platform/window_channel/window_channel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace {
constexpr int mainWindowId = 0;
const QString todoToggle = QStringLiteral("todo-toggle");
const QString tasksMutated = QStringLiteral("tasks-mutated");
const QString requestFocus = QStringLiteral("request-focus");
const QString connected = QStringLiteral("메인 창과 연결되었습니다.");
constexpr std::chrono::milliseconds bootstrapSnackBar{2000};
} // namespace

TasksWindowApp::TasksWindowApp(int windowId, MultiWindowPayload payload, state::ProviderContainer& container,
                               platform::WindowChannel& channel, QWidget* parent)
    : QWidget(parent), windowId_(windowId), payload_(std::move(payload)), channel_(channel)
{
    setObjectName(QStringLiteral("TasksWindowApp"));
    setWindowTitle(QStringLiteral("오늘의 할일"));
    setGeometry(initialGeometry);
    // Child widgets inherit this locale, so whatever they format by their widget locale follows US
    // English, even on a system set to another language.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, common::palette::tasksWindow);
    setPalette(background);

    // The project id is read from payload_, not from the parameter, which was moved from in the
    // initializer list.
    panel_ = new TodayTodoPanel(
        container, payload_.projectId,
        [this](const TodoModel& todo) { notifyMainWindow(notifyTodoToggled(todo.id, todo.isCompleted)); },
        [this] { notifyMainWindow(notifyTasksMutated()); }, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());
    layout->addWidget(panel_, 1);
    // Left out of the layout, so it takes no room from the panel; made after the bar and the
    // panel, it stacks above them.
    snackBar_ = new common::SnackBar(this);

    channel_.setMethodHandler([this](const QString& method, const QJsonValue& arguments, int from) {
        return handleMethodCall(method, arguments, from);
    });
}

QWidget* TasksWindowApp::buildTitleBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    // The #titleBar selector keeps the background and the bottom line on the bar itself; without
    // it the labels and the button inside would get them too.
    bar->setStyleSheet(QStringLiteral("#titleBar { background: white; border-bottom: 1px solid %1; }")
                           .arg(common::themecolors::grey300.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 8, 10);
    row->setSpacing(10);
    auto* logo = new QLabel(bar);
    const QPixmap image(QDir(platform::assetsDir()).filePath(QStringLiteral("icon/Vantorel_logo.png")));
    // If the image can't be loaded the label stays empty, and its fixed size still holds the title
    // in place.
    if (!image.isNull())
        logo->setPixmap(image.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setFixedSize(24, 24);
    row->addWidget(logo);
    auto* title = new QLabel(QStringLiteral("오늘의 할일"), bar);
    QFont font = title->font();
    font.setPointSize(17);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    row->addWidget(title);
    row->addStretch();
    auto* mainWindow = new QToolButton(bar);
    mainWindow->setObjectName(QStringLiteral("mainWindowButton"));
    mainWindow->setAutoRaise(true);
    mainWindow->setIcon(common::icons::icon(common::icons::material::desktopWindows, common::themecolors::grey700));
    mainWindow->setIconSize({18, 18});
    mainWindow->setToolTip(QStringLiteral("메인 창"));
    connect(mainWindow, &QToolButton::clicked, this, [this] { notifyMainWindow(requestMainWindowFocus()); });
    row->addWidget(mainWindow);
    return bar;
}

// The sender's id is ignored, so a call gets the same answer whichever window makes it. An unknown
// method changes nothing and gives nullopt instead of a JSON reply.
std::optional<QJsonValue> TasksWindowApp::handleMethodCall(const QString& method, const QJsonValue& arguments, int)
{
    if (method == u"bootstrap") {
        // Arguments that are no object, or lack a string under openedAt, end up as an empty string
        // here, and the plain message is shown. With "09:30" the message ends in " (09:30)".
        const QString openedAt = arguments.toObject().value(QStringLiteral("openedAt")).toString();
        showSnackBar(openedAt.isEmpty() ? connected : QStringLiteral("%1 (%2)").arg(connected, openedAt),
                     bootstrapSnackBar);
        return QJsonObject{{QStringLiteral("ack"), true}};
    }
    if (method == u"refresh-tasks") {
        panel_->refresh();
        return QJsonObject{{QStringLiteral("refreshed"), true}};
    }
    if (method == u"request-foreground") {
        common::bringForward(*this);
        return QJsonObject{{QStringLiteral("status"), QStringLiteral("focused")}};
    }
    return std::nullopt;
}

void TasksWindowApp::showSnackBar(const QString& message, std::chrono::milliseconds duration)
{
    showSnackBar(message, duration, common::SnackBarColor::standard);
}

void TasksWindowApp::showSnackBar(const QString& message, std::chrono::milliseconds duration,
                                  common::SnackBarColor color)
{
    snackBar_->showMessage(message, duration, color);
}

// The task is moved into the closure so that it outlives this function, which returns without
// waiting for it.
void TasksWindowApp::notifyMainWindow(QCoro::Task<std::optional<QJsonValue>> call)
{
    async::runDetached([call = std::move(call)]() mutable -> QCoro::Task<> { co_await std::move(call); },
                       "main window call");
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
