#include "features/calendar/views/projects/project_card.h"

#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "common/widgets/user_avatar.h"
#include "core/async/detached.h"
#include "core/text.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/views/projects/profile_avatar.h"
#include "features/calendar/views/projects/projects_style.h"
#include "features/calendar/views/projects/todo_row.h"
#include "features/calendar/views/widgets/today_todo_panel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace style = projectsstyle;

QColor projectColor(const QString& projectId)
{
    // The lowest byte becomes red, the next green, the third blue, and the top byte is dropped: a
    // hash of 0x44332211 gives red 0x11, green 0x22 and blue 0x33.
    const quint32 h = text::textHash(projectId);
    return QColor(int(h & 0xFF), int((h >> 8) & 0xFF), int((h >> 16) & 0xFF));
}

ProjectProgress projectProgress(const QList<TodoModel>& shown)
{
    ProjectProgress progress;
    progress.shown = int(shown.size());
    for (const TodoModel& todo : shown)
        progress.completed += todo.isCompleted;
    // Leaving here avoids dividing by zero and keeps `complete` false, which comparing 0 with 0
    // below would make true.
    if (progress.shown == 0) {
        progress.text = QStringLiteral("0%");
        return progress;
    }
    // Halves round away from zero: 1 of 8 is 13 %.
    const int percent = (200 * progress.completed + progress.shown) / (2 * progress.shown);
    // The text carries the rounded figure and `value` the exact fraction: 2 of 3 gives (400 + 3) /
    // 6 = 67, so "67%", beside 0.666... for the bar.
    progress.text = QString::number(percent) + QLatin1Char('%');
    progress.value = double(progress.completed) / progress.shown;
    progress.complete = progress.completed == progress.shown;
    return progress;
}

bool isAllDone(const ProjectModel& project)
{
    if (project.todos.isEmpty())
        return false;
    for (const TodoModel& todo : project.todos)
        if (!todo.isCompleted)
            return false;
    return true;
}

QList<TodoModel> shownTodos(const ProjectModel& project, bool isDefault)
{
    return isDefault ? TodayTodoPanel::shownTodos(project) : project.todos;
}

QList<ProjectModel> activeProjects(const QList<ProjectModel>& projects, const QSet<QString>& hidden,
                                   const QString& userId)
{
    // Looked up in the full list before any filtering; a default project that is completed or
    // hidden is still dropped by the loop. The pointer may be null, hence the check before its id
    // is read.
    const ProjectModel* defaultProject = findDefaultProject(projects, userId);
    QList<ProjectModel> active;
    for (const ProjectModel& project : projects) {
        if (project.isCompleted || hidden.contains(project.id))
            continue;
        // With the default project D, the list A, D, B becomes D, A, B.
        if (defaultProject && project.id == defaultProject->id)
            active.prepend(project);
        else
            active.append(project);
    }
    return active;
}

namespace {

// The header's arrow: up while the todos show, down while folded.
void showArrow(QLabel* arrow, bool expanded)
{
    common::icons::setLabelIcon(arrow, expanded ? common::icons::material::expandLess : common::icons::material::expandMore,
                                20, common::themecolors::grey700);
}

} // namespace

// The arguments are moved into the members before the body runs, so the builders called there read
// project_, userId_ and expanded_ and not the emptied parameters. header() also sets arrow_, which
// setExpanded() needs later.
ProjectCard::ProjectCard(ProjectModel project, QList<TodoModel> shown, bool isDefault, bool expanded,
                         state::ProviderContainer& container, QString userId, QWidget* parent)
    : QFrame(parent), project_(std::move(project)), container_(container), userId_(std::move(userId)),
      expanded_(expanded)
{
    setObjectName(QStringLiteral("projectCard"));
    setProperty("projectId", project_.id);
    setStyleSheet(QStringLiteral("#projectCard { background: %1; border-radius: %2px; border: 1px solid %3; }")
                      .arg(style::cardGrey.name())
                      .arg(style::cardRadius)
                      .arg(style::cardBorder.name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = header(int(shown.size()));
    column->addWidget(header_);
    content_ = todoPanel(shown, isDefault);
    content_->setVisible(expanded_);
    column->addWidget(content_);
    if (!project_.todos.isEmpty())
        column->addWidget(progressBlock(shown));
}

QWidget* ProjectCard::header(int shownCount)
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("projectHeader"));
    header->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no click signal, so the card picks up the header's mouse releases in
    // eventFilter().
    header->installEventFilter(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 12, 12, 12);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    auto* bar = new QFrame(header);
    bar->setObjectName(QStringLiteral("projectColorBar"));
    bar->setFixedSize(4, 24);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(projectColor(project_.id).name()));
    top->addWidget(bar);
    top->addSpacing(12);
    auto* title = new common::ElidedLabel(project_.title, header);
    title->setObjectName(QStringLiteral("projectTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: black;"));
    top->addWidget(title, 1);
    auto* count = new QLabel(QStringLiteral("%1개의 할 일").arg(shownCount), header);
    count->setObjectName(QStringLiteral("projectTodoCount"));
    count->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(style::grey.name()));
    top->addWidget(count);
    top->addSpacing(8);
    arrow_ = new QLabel(header);
    showArrow(arrow_, expanded_);
    top->addWidget(arrow_);
    column->addLayout(top);
    if (!project_.collaborators.isEmpty()) {
        column->addSpacing(12);
        column->addWidget(collaboratorStrip());
    }
    return header;
}

QWidget* ProjectCard::collaboratorStrip()
{
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("collaborators"));
    auto* column = new QVBoxLayout(strip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("협업자"), strip);
    label->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 500;"));
    column->addWidget(label);
    auto* avatars = new QHBoxLayout;
    avatars->setSpacing(8);
    for (const QString& id : project_.collaborators) {
        QWidget* slot = profileSlot(
            container_, id, new common::CustomLoadingIndicator(32),
            [](const users::UserProfileModel& profile) -> QWidget* {
                // The initial is passed only when there is no picture to draw.
                const std::optional<QString> picture = common::avatarPicture(profile.avatarUrl);
                QLabel* avatar = common::roundAvatar(32, picture ? QString() : common::avatarInitial(profile.userName, QString()),
                                                     picture, {.fill = style::grey, .foreground = Qt::white, .textPixelSize = 12, .bold = false});
                avatar->setToolTip(profile.userName);
                return avatar;
            },
            strip);
        // Matches the 32 pixels given to both the loading indicator and the avatar, so the header
        // keeps its height when one replaces the other.
        slot->setFixedHeight(32);
        avatars->addWidget(slot);
    }
    avatars->addStretch();
    column->addLayout(avatars);
    return strip;
}

QWidget* ProjectCard::todoPanel(const QList<TodoModel>& shown, bool isDefault)
{
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("todoPanel"));
    panel->setStyleSheet(QStringLiteral("#todoPanel { background: %1; border-bottom-left-radius: 12px;"
                                        " border-bottom-right-radius: 12px; }")
                             .arg(style::todoPanelGrey.name()));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    for (const TodoModel& todo : shown) {
        auto* row = new HoverableListTile(todo, project_, container_, userId_, panel);
        // The rows' drag signals are relayed as the card's own, so a listener needs no access to
        // single rows.
        connect(row, &HoverableListTile::dragStarted, this, &ProjectCard::todoDragStarted);
        connect(row, &HoverableListTile::dragFinished, this, &ProjectCard::todoDragFinished);
        column->addWidget(row);
    }
    auto* addRow = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("새 할 일 추가"), panel);
    add->setObjectName(QStringLiteral("addTodo"));
    add->setFlat(true);
    add->setCursor(Qt::PointingHandCursor);
    add->setIcon(common::icons::icon(common::icons::material::add, common::themecolors::grey800));
    add->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 8px 4px; color: black; }"));
    connect(add, &QPushButton::clicked, this, &ProjectCard::addTodoRequested);
    addRow->addWidget(add, 1);
    // Tests the whole project rather than `shown`, and does so once, while the panel is built.
    if (!isDefault && isAllDone(project_)) {
        auto* complete = new QPushButton(QStringLiteral("완료"), panel);
        complete->setObjectName(QStringLiteral("completeProject"));
        complete->setFlat(true);
        complete->setCursor(Qt::PointingHandCursor);
        complete->setIcon(common::icons::icon(common::icons::material::checkCircleOutline, style::green));
        complete->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; padding: 4px 8px; }")
                                    .arg(style::green.name()));
        // Captures the container and a copy of the id instead of the card, because the detached
        // task may still be running after the card is gone. The container has to outlive the task.
        connect(complete, &QPushButton::clicked, this, [&container = container_, id = project_.id] {
            async::runDetached([&container, id]() -> QCoro::Task<> {
                ProjectActions actions(container);
                co_await actions.markProjectAsCompleted(id);
            }, "project completion");
        });
        addRow->addWidget(complete);
        addRow->addSpacing(16);
    }
    column->addLayout(addRow);
    return panel;
}

QWidget* ProjectCard::progressBlock(const QList<TodoModel>& shown)
{
    const ProjectProgress progress = projectProgress(shown);
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("progressBlock"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    auto* percent = new QLabel(progress.text, block);
    percent->setObjectName(QStringLiteral("progressText"));
    percent->setAlignment(Qt::AlignRight);
    percent->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: bold; color: %1;").arg(style::grey.name()));
    column->addWidget(percent);
    auto* bar = new QProgressBar(block);
    bar->setObjectName(QStringLiteral("progressBar"));
    bar->setRange(0, 1000);
    // The bar counts in thousandths to move more finely than the whole-percent text; adding 0.5
    // rounds to the nearest step, so 2 of 3 gives 666.67 + 0.5, cut to 667.
    bar->setValue(int(progress.value * 1000 + 0.5));
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    const QColor fill = progress.shown > 0 && progress.complete ? style::green : style::blue;
    bar->setProperty("barColor", fill);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 2px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 2px; }")
                           .arg(common::themecolors::grey300.name(), fill.name()));
    column->addWidget(bar);
    return block;
}

void ProjectCard::setExpanded(bool expanded)
{
    // Without a change nothing is emitted, so a listener that calls setExpanded() with the state
    // it was just told ends here instead of looping.
    if (expanded_ == expanded)
        return;
    expanded_ = expanded;
    content_->setVisible(expanded_);
    showArrow(arrow_, expanded_);
    emit expandedChanged(expanded_);
}

bool ProjectCard::eventFilter(QObject* watched, QEvent* event)
{
    // Folding waits for the release and needs it inside the header, so pressing and then dragging
    // off the header leaves the card as it was. The event is still handed on to the base class.
    if (watched == header_ && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && header_->rect().contains(mouse->position().toPoint()))
            setExpanded(!expanded_);
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace vantorel::calendar
