#include "features/calendar/views/widgets/today_todo_panel.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/view_models/projects_stream_provider.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace {

const QString noProject = QStringLiteral("오늘의 할일 프로젝트를 찾을 수 없어요.");
const QString loadFailed = QStringLiteral("할 일을 불러오는 중 문제가 발생했어요.");

QLabel* placeholder(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("placeholder"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 16pt;").arg(common::themecolors::grey.name()));
    return label;
}

// Empties the layout from the front until takeAt(0) gives null. takeAt() hands over the item but
// not its widget, so the two are released separately; a stretch has no widget and loses only its
// item. deleteLater() keeps a row alive until control is back in the event loop, so a rebuild that
// follows from a row's own click does not destroy the checkbox while it is still emitting.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

TodayTodoPanel::TodayTodoPanel(state::ProviderContainer& container, std::optional<QString> projectId,
                               std::function<void(const TodoModel&)> onTodoToggled,
                               std::function<void()> onTodosMutated, QWidget* parent)
    : QWidget(parent), container_(container), projectId_(std::move(projectId)),
      onTodoToggled_(std::move(onTodoToggled)), onTodosMutated_(std::move(onTodosMutated))
{
    setObjectName(QStringLiteral("TodayTodoPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("openCount"));
    QFont big = header_->font();
    big.setPointSize(32);
    big.setWeight(QFont::Bold);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -1);
    header_->setFont(big);
    layout->addWidget(header_);

    // The message and the scroll area below have the same stretch, so whichever of them is visible
    // takes the height left between header and composer.
    message_ = placeholder(QString(), this);
    layout->addWidget(message_, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    listArea_ = new QWidget(scroll);
    listArea_->setObjectName(QStringLiteral("todoList"));
    listArea_->setStyleSheet(QStringLiteral("#todoList { background: transparent; }"));
    rows_ = new QVBoxLayout(listArea_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    scroll->setWidget(listArea_);
    layout->addWidget(scroll, 1);
    // From here on listArea_ means the scroll area, not the inner widget, so hiding it hides the
    // whole list. rows_ stays the layout of the inner widget.
    listArea_ = scroll;

    composer_ = new QWidget(this);
    composer_->setObjectName(QStringLiteral("composer"));
    composer_->setStyleSheet(QStringLiteral("#composer { background: white; border-radius: 12px; }"));
    auto* composerLayout = new QHBoxLayout(composer_);
    composerLayout->setContentsMargins(12, 6, 12, 6);
    auto* addIcon = new QLabel(composer_);
    common::icons::setLabelIcon(addIcon, common::icons::material::add, 20, common::themecolors::grey600);
    composerLayout->addWidget(addIcon);
    field_ = new QLineEdit(composer_);
    field_->setObjectName(QStringLiteral("composerField"));
    field_->setPlaceholderText(QStringLiteral("새로운 할일"));
    field_->setFrame(false);
    field_->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; }"));
    composerLayout->addWidget(field_, 1);
    addingIndicator_ = new common::CustomLoadingIndicator(16, std::nullopt, composer_);
    addingIndicator_->hide();
    composerLayout->addWidget(addingIndicator_);
    layout->addWidget(composer_);
    connect(field_, &QLineEdit::returnPressed, this, &TodayTodoPanel::handleAddTodo);

    // Must come last: show() touches the header, message, rows and composer built above. The value
    // returned by watch() fills the panel at once, and the callback handles the later ones.
    show(container_.watch(projectsStreamProvider, this,
                          [this](const state::AsyncValue<QList<ProjectModel>>& value) { show(value); }));
}

// A given id is looked up as it is, with no fall back to the default project; when the lookup
// gives null, show() puts up the noProject message. The result is a pointer to a project, not a
// copy, so it must not be kept longer than the list.
const ProjectModel* TodayTodoPanel::resolveTodayProject(const QList<ProjectModel>& projects,
                                                        const std::optional<QString>& projectId, const QString& userId)
{
    return projectId ? findProject(projects, *projectId) : findDefaultProject(projects, userId);
}

QList<TodoModel> TodayTodoPanel::shownTodos(const ProjectModel& project)
{
    const QDate today = QDate::currentDate();
    QList<TodoModel> shown;
    for (const TodoModel& todo : project.todos)
        if (!todo.isCompleted || !todo.completedAt || todo.completedAt->toLocalTime().date() == today)
            shown.append(todo);
    return shown;
}

void TodayTodoPanel::refresh() { show(container_.read(projectsStreamProvider)); }

// Leaves the message as the one visible part. With the composer hidden, nothing can be typed while
// no project is shown.
void TodayTodoPanel::showPlaceholderOnly(const QString& message)
{
    header_->hide();
    listArea_->hide();
    composer_->hide();
    message_->setText(message);
    message_->show();
}

void TodayTodoPanel::show(const state::AsyncValue<QList<ProjectModel>>& value)
{
    clearLayout(rows_);
    const QList<ProjectModel>* projects = value.valueOrNull();
    if (!projects) {
        // The error counts only when there is no list; a value that carries a list is drawn as
        // usual.
        if (value.hasError()) {
            showPlaceholderOnly(loadFailed);
        } else {
            showPlaceholderOnly(QString());
            // The loading indicator lives among the rows, so the list area has to be shown again
            // after showPlaceholderOnly() hid it. The next call of show() removes the indicator
            // with clearLayout().
            rows_->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, listArea_));
            listArea_->show();
        }
        shownProjectId_.reset();
        return;
    }
    const QString me = container_.read(common::signedInUserIdProvider);
    const ProjectModel* project = resolveTodayProject(*projects, projectId_, me);
    if (!project) {
        shownProjectId_.reset();
        showPlaceholderOnly(noProject);
        return;
    }
    // Kept as a copy of the id, because the add handler needs it after this value and its project
    // pointer are out of reach.
    shownProjectId_ = project->id;
    message_->hide();
    header_->show();
    listArea_->show();
    composer_->show();

    QList<TodoModel> open, done;
    for (const TodoModel& todo : shownTodos(*project))
        (todo.isCompleted ? done : open).append(todo);
    header_->setText(QStringLiteral("%1개").arg(open.size()));
    if (open.isEmpty())
        rows_->addWidget(placeholder(QStringLiteral("할 일이 없습니다"), listArea_));
    for (const TodoModel& todo : open)
        rows_->addWidget(todoRow(todo));
    if (!done.isEmpty()) {
        auto* label = new QLabel(QStringLiteral("완료됨"));
        label->setObjectName(QStringLiteral("doneLabel"));
        label->setStyleSheet(QStringLiteral("color: %1; font-weight: 600; margin-top: 12px;")
                                 .arg(common::themecolors::grey600.name()));
        rows_->addWidget(label);
        for (const TodoModel& todo : done)
            rows_->addWidget(todoRow(todo));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows_->addStretch();
}

QWidget* TodayTodoPanel::todoRow(const TodoModel& todo)
{
    auto* box = new QCheckBox(todo.content);
    box->setObjectName(QStringLiteral("todo:") + todo.id);
    box->setChecked(todo.isCompleted);
    box->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; %2 padding: 6px 0; spacing: 10px; }"
                       "QCheckBox::indicator { width: 18px; height: 18px; border-radius: 10px;"
                       " border: 2px solid %3; background: white; }"
                       "QCheckBox::indicator:checked { background: %4; border-color: %4; }")
            .arg(todo.isCompleted ? common::themecolors::grey.name() : common::palette::todoText.name(),
                 todo.isCompleted ? QStringLiteral("text-decoration: line-through;") : QString(),
                 common::themecolors::grey400.name(), common::themecolors::blue.name()));
    connect(box, &QCheckBox::clicked, this, [this, todo] { handleTodoToggle(todo); });
    return box;
}

void TodayTodoPanel::handleAddTodo()
{
    const QString text = field_->text().trimmed();
    // Ignores blank text, a panel without a project and a second Return while an add is still
    // running.
    if (text.isEmpty() || !shownProjectId_ || isAdding_)
        return;
    isAdding_ = true;
    field_->setEnabled(false);
    addingIndicator_->show();
    async::runDetached([self = QPointer<TodayTodoPanel>(this), projectId = *shownProjectId_, text]() -> QCoro::Task<> {
        bool added = false;
        try {
            ProjectActions actions(self->container_);
            co_await actions.addTodo(projectId, text);
            added = true;
        } catch (const std::exception&) {
        }
        // The QPointer is null once the panel is destroyed; no member may be touched after the
        // wait before this check.
        if (!self)
            co_return;
        // Runs for success and failure alike, otherwise a failed add would leave the field
        // disabled for good.
        self->isAdding_ = false;
        self->field_->setEnabled(true);
        self->addingIndicator_->hide();
        if (!added) {
            // The typed text stays for another try.
            common::showSnackBar(self, QStringLiteral("할 일 추가에 실패했습니다."), common::SnackBarColor::red);
            co_return;
        }
        self->field_->clear();
        self->field_->setFocus();
        if (self->onTodosMutated_)
            self->onTodosMutated_();
    }, "todo add");
}

// Asks for the toggle and reports the outcome. On success the rows are not rebuilt here; the
// checkbox already shows its new state, and later stream values redraw the list.
void TodayTodoPanel::handleTodoToggle(TodoModel todo)
{
    async::runDetached([self = QPointer<TodayTodoPanel>(this), todo]() -> QCoro::Task<> {
        try {
            ProjectActions actions(self->container_);
            co_await actions.toggleTodo(todo.projectId, todo.id);
        } catch (const std::exception&) {
            if (self) {
                common::showSnackBar(self, QStringLiteral("할 일 상태 변경에 실패했습니다."), common::SnackBarColor::red);
                // The click has already flipped the checkbox, so the rows are rebuilt from the
                // list to show the stored state again.
                self->refresh();
            }
            co_return;
        }
        if (!self)
            co_return;
        if (self->onTodoToggled_)
            self->onTodoToggled_(todo);
        if (self->onTodosMutated_)
            self->onTodosMutated_();
    }, "todo toggle");
}

} // namespace vantorel::calendar
