#include "features/calendar/views/projects/active_projects_tab.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/view_models/project_actions.h"
#include "features/calendar/view_models/projects_stream_provider.h"
#include "features/calendar/views/projects/add_todo_dialog.h"
#include "features/calendar/views/projects/confirm_delete.h"
#include "features/calendar/views/projects/dismissible_card.h"
#include "features/calendar/views/projects/hidden_projects.h"
#include "features/calendar/views/projects/project_card.h"
#include "features/calendar/views/projects/projects_style.h"
#include "features/calendar/views/widgets/project_creation_dialog.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace vantorel::calendar {

namespace style = projectsstyle;

namespace {

// "새 프로젝트 추가": a flat card that reports its clicks.
class NewProjectCard : public QFrame {
public:
    NewProjectCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap))
    {
        setObjectName(QStringLiteral("newProjectCard"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("#newProjectCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                          .arg(style::panelGrey.name(), common::themecolors::grey400.name()));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(6);
        auto* plus = new QLabel(this);
        common::icons::setLabelIcon(plus, common::icons::material::add, 28, style::blue);
        column->addWidget(plus, 0, Qt::AlignHCenter);
        auto* text = new QLabel(QStringLiteral("새 프로젝트 추가"), this);
        text->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(style::blue.name()));
        column->addWidget(text, 0, Qt::AlignHCenter);
    }

protected:
    // Accepting the press makes this card the mouse grabber, so the matching release comes here
    // too, even from outside; the release handler then drops it as no click.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

ActiveProjectsTab::ActiveProjectsTab(state::ProviderContainer& container, HiddenProjects& hidden, QWidget* parent)
    : QScrollArea(parent), container_(container), hidden_(hidden)
{
    setObjectName(QStringLiteral("activeProjectsTab"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("activeProjects"));
    content->setStyleSheet(QStringLiteral("#activeProjects { background: transparent; }"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(16);
    column->addWidget(new NewProjectCard([this] { openCreationDialog(); }, content));
    loading_ = new common::CustomLoadingIndicator(24, std::nullopt, content);
    column->addWidget(loading_, 0, Qt::AlignHCenter);
    message_ = new QLabel(content);
    message_->setObjectName(QStringLiteral("projectsError"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    column->addWidget(message_);
    list_ = new QVBoxLayout;
    list_->setSpacing(12);
    column->addLayout(list_);
    column->addStretch();
    setWidget(content);
    viewport()->setStyleSheet(QStringLiteral("background: transparent;"));

    connect(&hidden_, &HiddenProjects::changed, this, &ActiveProjectsTab::rebuild);
    // watch hands back the present value, shown at once, and calls the lambda for later ones. It
    // comes last because show ends in rebuild, which uses loading_, message_ and list_.
    show(container_.watch(projectsStreamProvider, this,
                          [this](const state::AsyncValue<QList<ProjectModel>>& value) { show(value); }));
}

void ActiveProjectsTab::show(const state::AsyncValue<QList<ProjectModel>>& value)
{
    projects_ = value;
    rebuild();
}

void ActiveProjectsTab::rebuild()
{
    // A card under a running todo drag stays until the drag ends.
    if (dragging_) {
        // However many changes arrive during the drag, one rebuild after it shows them all, since
        // projects_ already holds the newest value.
        rebuildPending_ = true;
        return;
    }
    rebuildPending_ = false;
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // widget is hidden at once but deleted later, because a signal of that very card may still be
    // on the call stack.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<ProjectModel>* projects = projects_.valueOrNull();
    // The indicator shows only while there is neither a value nor an error, the message only for
    // an error without a value. Once there is a value both stay hidden.
    loading_->setVisible(!projects && !projects_.hasError());
    message_->setVisible(!projects && projects_.hasError());
    if (!projects) {
        if (const Error* error = projects_.error())
            message_->setText(QStringLiteral("Error: ") + error->message());
        return;
    }
    const QString me = container_.read(common::signedInUserIdProvider);
    const ProjectModel* own = findDefaultProject(*projects, me);
    const QString defaultId = own ? own->id : QString();
    for (const ProjectModel& project : activeProjects(*projects, hidden_.ids(), me)) {
        const bool isDefault = project.id == defaultId;
        // The new card takes over the expansion recorded for its project id, so a stream update
        // does not fold an open project.
        auto* card = new ProjectCard(project, shownTodos(project, isDefault), isDefault, expanded_.contains(project.id),
                                     container_, me);
        connect(card, &ProjectCard::expandedChanged, this, [this, id = project.id](bool expanded) {
            if (expanded)
                expanded_.insert(id);
            else
                expanded_.remove(id);
        });
        // The project is captured by value: the loop variable is gone by the time the signal
        // comes.
        connect(card, &ProjectCard::addTodoRequested, this,
                [this, project] { showAddTodoDialog(this, container_, project); });
        connect(card, &ProjectCard::todoDragStarted, this, [this] {
            dragging_ = true;
            emit todoDragStarted();
        });
        connect(card, &ProjectCard::todoDragFinished, this, [this] {
            dragging_ = false;
            // Queued, so the card that is still emitting this signal finishes its own work before
            // it is replaced. If another drag starts before the call runs, rebuild sees dragging_
            // and waits again.
            if (rebuildPending_)
                QMetaObject::invokeMethod(this, &ActiveProjectsTab::rebuild, Qt::QueuedConnection);
        });
        // The default project's card goes in bare, so it has no swipe and cannot be completed or
        // deleted from here.
        list_->addWidget(isDefault ? static_cast<QWidget*>(card) : wrap(card, project));
    }
}

QWidget* ActiveProjectsTab::wrap(ProjectCard* card, const ProjectModel& project)
{
    auto* swipe = new DismissibleCard(card, project.id);
    const bool allDone = isAllDone(project);
    if (allDone)
        swipe->allow(DismissibleCard::Direction::startToEnd,
                     {style::green, QStringLiteral("완료"), common::icons::material::checkCircle.codePoint});
    swipe->allow(DismissibleCard::Direction::endToStart,
                 {style::red, QStringLiteral("삭제"), common::icons::material::deleteIcon.codePoint});
    swipe->setConfirm([this, project](DismissibleCard::Direction direction, std::function<void(bool)> answer) {
        confirmSwipe(project, direction == DismissibleCard::Direction::startToEnd, std::move(answer));
    });
    connect(swipe, &DismissibleCard::dismissed, this, [this, id = project.id](DismissibleCard::Direction direction) {
        if (direction == DismissibleCard::Direction::startToEnd)
            complete(id);
        else
            remove(id);
    });
    return swipe;
}

void ActiveProjectsTab::confirmSwipe(const ProjectModel& project, bool completes, std::function<void(bool)> answer)
{
    if (completes) {
        answer(isAllDone(project));
        return;
    }
    confirmDeletion(this, Deletable::project, project.title, std::move(answer));
}

// Hides the project before the action starts, so the swiped card does not return while it runs.
// The id leaves the hidden set after success and failure alike, unlike in remove, where a success
// keeps it.
void ActiveProjectsTab::complete(const QString& projectId)
{
    hidden_.add(projectId);
    async::runDetached(
        [self = QPointer<ActiveProjectsTab>(this), &container = container_, hidden = QPointer<HiddenProjects>(&hidden_),
         projectId]() -> QCoro::Task<> {
            try {
                ProjectActions actions(container);
                co_await actions.markProjectAsCompleted(projectId);
            } catch (const std::exception&) {
                // Logged by the actions; the project stays on this tab.
            }
            if (hidden)
                hidden->remove(projectId);
        },
        "project completion");
}

// Hides the project first, as complete does, but only a failure takes the id out again, together
// with a message.
void ActiveProjectsTab::remove(const QString& projectId)
{
    hidden_.add(projectId);
    async::runDetached(
        [self = QPointer<ActiveProjectsTab>(this), &container = container_, hidden = QPointer<HiddenProjects>(&hidden_),
         projectId]() -> QCoro::Task<> {
            bool deleted = false;
            try {
                ProjectActions actions(container);
                co_await actions.deleteProject(projectId);
                deleted = true;
            } catch (const std::exception&) {
            }
            if (deleted)
                co_return; // it stays hidden for the life of the panel
            // The hidden set and the tab are tested separately, since either may be gone after the
            // wait.
            if (hidden)
                hidden->remove(projectId);
            if (self)
                common::showSnackBar(self, QStringLiteral("프로젝트 삭제에 실패했습니다."), common::SnackBarColor::red);
        },
        "project delete");
}

void ActiveProjectsTab::openCreationDialog()
{
    QPointer<ActiveProjectsTab> self(this);
    auto* dialog = new ProjectCreationDialog(
        container_,
        [self](const QString& title, const QStringList& collaborators) {
            // The tab is tested when the dialog reports and again when the detached task begins to
            // run, as it may go in between.
            if (self)
                async::runDetached([self, title, collaborators]() -> QCoro::Task<> {
                    if (self)
                        co_await self->createProject(title, collaborators);
                }, "project creation");
        },
        this);
    dialog->open();
}

// Both arguments are taken by value, so the coroutine keeps its own copies while it waits. Without
// a signed-in user it ends with no message.
QCoro::Task<> ActiveProjectsTab::createProject(QString title, QStringList collaborators)
{
    if (container_.read(common::signedInUserIdProvider).isEmpty())
        co_return;
    QPointer<ActiveProjectsTab> self(this);
    vlog::info("Collaborators: ", collaborators.join(QStringLiteral(", ")));
    bool created = false;
    try {
        ProjectActions actions(container_);
        co_await actions.addProject(title, collaborators);
        created = true;
    } catch (const std::exception&) {
    }
    // The tab may have been destroyed during the wait, so no member is touched before this test.
    if (!self)
        co_return;
    if (!created) {
        common::showSnackBar(self, QStringLiteral("프로젝트 생성에 실패했습니다."), common::SnackBarColor::red);
        co_return;
    }
    common::showSnackBar(self, collaborators.isEmpty()
                                   ? QStringLiteral("새 프로젝트가 생성되었습니다.")
                                   : QStringLiteral("%1명의 협업자와 함께하는 프로젝트가 생성되었습니다.")
                                         .arg(collaborators.size()));
}

// Searches only the cards in the layout, so a project without a card at present gives null.
ProjectCard* ActiveProjectsTab::card(const QString& projectId) const
{
    for (ProjectCard* card : cards())
        if (card->project().id == projectId)
            return card;
    return nullptr;
}

// Null for the default project as well, since its card has no swipe frame.
DismissibleCard* ActiveProjectsTab::dismissible(const QString& projectId) const
{
    for (int i = 0; i < list_->count(); ++i)
        if (auto* swipe = qobject_cast<DismissibleCard*>(list_->itemAt(i)->widget()))
            if (swipe->key() == projectId)
                return swipe;
    return nullptr;
}

// Walks the layout in display order and looks inside each swipe frame, so the bare default card
// and the wrapped ones end up in one list. Cards replaced by rebuild have left the layout and are
// not found, even while their deletion is pending.
QList<ProjectCard*> ActiveProjectsTab::cards() const
{
    QList<ProjectCard*> found;
    for (int i = 0; i < list_->count(); ++i) {
        QWidget* widget = list_->itemAt(i)->widget();
        if (auto* swipe = qobject_cast<DismissibleCard*>(widget))
            widget = swipe->card();
        if (auto* card = qobject_cast<ProjectCard*>(widget))
            found.append(card);
    }
    return found;
}

} // namespace vantorel::calendar
