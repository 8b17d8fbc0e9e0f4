#include "features/calendar/view_models/project_actions.h"

#include "common/services/signed_in_user.h"
#include "core/async/completion.h"
#include "core/error.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/calendar/repositories/project_repository.h"
#include "features/calendar/view_models/projects_stream_provider.h"

#include <QCoreApplication>

namespace vantorel::calendar {

namespace {

// Runs the work, logging a failure under its prefix before passing it on.
template <typename T>
QCoro::Task<T> logged(const char* prefix, QCoro::Task<T> work)
{
    // A task hands over its exception when it is awaited, so the co_await has to stand inside the
    // try. The same line serves Task<void>, where there is no value to return.
    try {
        co_return co_await std::move(work);
    } catch (const std::exception& e) {
        vlog::error(prefix, e.what());
        throw;
    }
}

// The result refers into the given list. The callers here pass a temporary list, which ends with
// the full expression, so they must copy the project and not keep the reference.
const ProjectModel& requireProject(const QList<ProjectModel>& projects, const QString& projectId)
{
    if (const ProjectModel* project = findProject(projects, projectId))
        return *project;
    throw Error(QStringLiteral("Project not found"), QStringLiteral("not_found"));
}

} // namespace

void ProjectActions::reload() { container_.invalidate(projectsStreamProvider); }

QCoro::Task<QList<ProjectModel>> ProjectActions::currentProjects()
{
    // Each round listens, reads and, if there is neither a value nor an error yet, sleeps until
    // the provider changes. The subscription and completion are made anew for each round.
    for (;;) {
        // Woken after the container's notification has finished: the wait may
        // end and drop its listener, which the container must not see mid-notification.
        async::Completion<void> changed;
        // Listening starts before the read below. The other way round, a change arriving between
        // the two would be missed and the wait might not end.
        const state::Subscription watching = container_.listen(projectsStreamProvider, [changed](const auto&) {
            QMetaObject::invokeMethod(
                qApp, [changed]() mutable { changed.setValue(); }, Qt::QueuedConnection);
        });
        const state::AsyncValue<QList<ProjectModel>> value = container_.read(projectsStreamProvider);
        // A value is looked for before an error, so a list at hand is returned without looking at
        // the error.
        if (const QList<ProjectModel>* projects = value.valueOrNull())
            co_return *projects;
        if (const Error* error = value.error())
            throw *error;
        co_await changed;
    }
}

QCoro::Task<> ProjectActions::addProject(QString title, QStringList collaborators)
{
    // Read before any co_await, so the project is created for the user signed in when the action
    // began.
    const QString userId = container_.read(common::signedInUserIdProvider);
    if (userId.isEmpty())
        co_return;
    vlog::info("In ViewModel.. Collaborator is ", collaborators.join(QStringLiteral(", ")));
    const auto repository = container_.read(projectRepository);
    co_await logged("Error creating project: ", repository->createProject(title, userId, collaborators));
    reload();
}

QCoro::Task<> ProjectActions::markProjectAsCompleted(QString projectId)
{
    // The object and id come in as parameters, which are copied into the coroutine's frame, so the
    // task does not depend on the lambda object. Wrapping lookup and update in one task lets
    // logged cover "Project not found" as well.
    const auto work = [](ProjectActions* self, QString id) -> QCoro::Task<> {
        ProjectModel project = requireProject(co_await self->currentProjects(), id);
        project.isCompleted = true;
        project.completedAt = QDateTime::currentDateTime();
        co_await self->container_.read(projectRepository)->updateProject(project);
    };
    co_await logged("Error marking project as completed: ", work(this, projectId));
    reload();
}

QCoro::Task<> ProjectActions::toggleTodo(QString projectId, QString todoId)
{
    const auto work = [](ProjectActions* self, QString projectId, QString todoId) -> QCoro::Task<> {
        const ProjectModel project = requireProject(co_await self->currentProjects(), projectId);
        for (const TodoModel& todo : project.todos) {
            if (todo.id == todoId) {
                co_await self->container_.read(projectRepository)->toggleTodo(todoId, !todo.isCompleted);
                co_return;
            }
        }
        throw Error(QStringLiteral("Todo not found"), QStringLiteral("not_found"));
    };
    co_await logged("Error toggling todo: ", work(this, projectId, todoId));
    reload();
}

QCoro::Task<TodoModel> ProjectActions::addTodo(QString projectId, QString content, std::optional<QString> appointmentId,
                                               std::optional<QString> assigneeId)
{
    const auto repository = container_.read(projectRepository);
    TodoModel todo =
        co_await logged("Error adding todo: ", repository->addTodo(projectId, content, appointmentId, assigneeId));
    reload();
    co_return todo;
}

QCoro::Task<> ProjectActions::deleteProject(QString projectId)
{
    const auto repository = container_.read(projectRepository);
    co_await logged("Error deleting project: ", repository->deleteProject(projectId));
    reload();
}

QCoro::Task<> ProjectActions::deleteTodo(QString todoId)
{
    const auto repository = container_.read(projectRepository);
    co_await logged("Error deleting todo: ", repository->deleteTodo(todoId));
    reload();
}

const ProjectModel* findDefaultProject(const QList<ProjectModel>& projects, const QString& userId)
{
    // Gives the first match as a pointer into the list, so the caller must keep the list alive and
    // unchanged while using it.
    for (const ProjectModel& project : projects)
        if (project.title == defaultProjectTitle && project.creatorId == userId)
            return &project;
    return nullptr;
}

const ProjectModel* findProject(const QList<ProjectModel>& projects, const QString& projectId)
{
    // The pointer has the same limit as in findDefaultProject: it holds just as long as the list
    // does.
    for (const ProjectModel& project : projects)
        if (project.id == projectId)
            return &project;
    return nullptr;
}

} // namespace vantorel::calendar
