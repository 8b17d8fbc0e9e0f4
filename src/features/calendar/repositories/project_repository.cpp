#include "features/calendar/repositories/project_repository.h"

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"
#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "core/time.h"
#include "features/calendar/repositories/projects_feed.h"

#include <QJsonArray>

namespace vantorel::calendar {

ProjectRepository::ProjectRepository(backend::BackendClient& client) : client_(client) {}

state::Stream<QList<ProjectModel>> ProjectRepository::getProjectsStream(const QString& userId) const
{
    backend::BackendClient* client = &client_;
    return state::Stream<QList<ProjectModel>>(
        [client, userId](state::StreamSink<QList<ProjectModel>> sink) -> std::function<void()> {
            // The feed must be owned by a shared pointer before start() runs, because start()
            // takes weak references to it.
            auto feed = std::make_shared<ProjectsFeed>(*client, userId, std::move(sink));
            feed->start();
            // This function owns the feed, whose own callbacks hold it weakly; if it captured a
            // plain pointer, the feed would be destroyed on return from this lambda.
            return [feed] { feed->stop(); };
        });
}

namespace {

const QString projectsTable = QStringLiteral("projects");
const QString todosTable = QStringLiteral("project_todos");
const QString idColumn = QStringLiteral("id");

QString now() { return timeutil::toIso(QDateTime::currentDateTime()); }

// A write whose filter named one row: it must have changed a row.
QCoro::Task<> changeOne(backend::QueryBuilder query, QString what)
{
    // Asking for the id makes the reply list the touched rows. The filter has to be on the query
    // already, since nothing here narrows it.
    const QJsonArray changed = co_await query.select(idColumn).execute();
    if (changed.isEmpty())
        throw Error(QStringLiteral("No %1 was changed").arg(what), QStringLiteral("not_found"));
}

} // namespace

QCoro::Task<ProjectModel> ProjectRepository::createProject(QString title, QString creatorId, QStringList collaborators) const
{
    QJsonObject row;
    row.insert(QLatin1String("creator_id"), creatorId);
    row.insert(QLatin1String("title"), title);
    row.insert(QLatin1String("is_completed"), false);
    row.insert(QLatin1String("collaborators"), QJsonArray::fromStringList(collaborators));
    row.insert(QLatin1String("created_at"), now());
    // The select() returns the full stored row, which supplies the id that was not sent.
    const QJsonObject stored = co_await client_.from(projectsTable).insert(row).select().single();
    co_return ProjectModel::fromJson(stored);
}

QCoro::Task<> ProjectRepository::updateProject(ProjectModel project) const
{
    QJsonObject values;
    values.insert(QLatin1String("title"), project.title);
    values.insert(QLatin1String("is_completed"), project.isCompleted);
    // Null clears a stored completion time. It is not derived from is_completed, so the caller
    // must set both fields together.
    values.insert(QLatin1String("completed_at"),
                  project.completedAt ? QJsonValue(timeutil::toIso(*project.completedAt)) : QJsonValue());
    co_await changeOne(client_.from(projectsTable).update(values).eq(idColumn, project.id), QStringLiteral("project"));
}

QCoro::Task<> ProjectRepository::deleteProject(QString projectId) const
{
    co_await changeOne(client_.from(projectsTable).remove().eq(idColumn, projectId), QStringLiteral("project"));
}

// The two optional ids have the same type, so swapped arguments still compile: the appointment
// comes first, then the assignee.
QCoro::Task<TodoModel> ProjectRepository::addTodo(QString projectId, QString content, std::optional<QString> appointmentId,
                                                  std::optional<QString> assigneeId) const
{
    QJsonObject row;
    row.insert(QLatin1String("project_id"), projectId);
    row.insert(QLatin1String("content"), content);
    row.insert(QLatin1String("assignee_id"), assigneeId ? QJsonValue(*assigneeId) : QJsonValue());
    row.insert(QLatin1String("appointment_id"), appointmentId ? QJsonValue(*appointmentId) : QJsonValue());
    row.insert(QLatin1String("created_at"), now());
    const QJsonObject stored = co_await client_.from(todosTable).insert(row).select().single();
    TodoModel todo = TodoModel::fromJson(stored);
    todo.completedAt.reset();
    co_return todo;
}

// Sets the flag to the given value; despite the name it does not flip it, so repeating a call is
// harmless.
QCoro::Task<> ProjectRepository::toggleTodo(QString todoId, bool isCompleted) const
{
    try {
        const QJsonObject row = co_await client_.from(todosTable).select().eq(idColumn, todoId).single();
        if (json::optBool(row, QStringLiteral("is_completed")).value_or(false) == isCompleted)
            co_return;
        QJsonObject values;
        values.insert(QLatin1String("is_completed"), isCompleted);
        values.insert(QLatin1String("completed_at"), isCompleted ? QJsonValue(now()) : QJsonValue());
        co_await changeOne(client_.from(todosTable).update(values).eq(idColumn, todoId), QStringLiteral("todo"));
    } catch (const std::exception& e) {
        vlog::error("Error toggling todo: ", e.what());
        // Rethrown unchanged after logging, so the caller still sees the failure, including the
        // not_found from changeOne.
        throw;
    }
}

QCoro::Task<> ProjectRepository::deleteTodo(QString todoId) const
{
    co_await changeOne(client_.from(todosTable).remove().eq(idColumn, todoId), QStringLiteral("todo"));
}

const state::Provider<std::shared_ptr<ProjectRepository>> projectRepository(
    [](state::Ref& ref) { return std::make_shared<ProjectRepository>(common::backendClient(ref)); });

} // namespace vantorel::calendar
