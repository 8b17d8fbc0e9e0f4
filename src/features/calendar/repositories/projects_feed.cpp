#include "features/calendar/repositories/projects_feed.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "core/json.h"
#include "core/state/async_value.h"
#include "features/calendar/models/model_fields.h"

#include <QHash>

namespace vantorel::calendar {

namespace {
const QString projectsTable = QStringLiteral("projects");
const QString sharedProjectsView = QStringLiteral("projects_with_user");
const QString todosTable = QStringLiteral("project_todos");
const QString idColumn = QStringLiteral("id");
const QString projectIdColumn = QStringLiteral("project_id");
const QString createdAtColumn = QStringLiteral("created_at");
} // namespace

ProjectsFeed::ProjectsFeed(backend::BackendClient& client, QString userId, state::StreamSink<QList<ProjectModel>> sink)
    : client_(client), userId_(std::move(userId)), sink_(std::move(sink))
{
}

void ProjectsFeed::start()
{
    // The callbacks hold the feed weakly: the subscriptions end with it.
    const std::weak_ptr<ProjectsFeed> weak = weak_from_this();
    const auto onError = [weak](const Error& error) {
        if (const auto self = weak.lock(); self && !self->stopped_)
            self->sink_.addError(error);
    };

    backend::TableStreamOptions ownOptions;
    ownOptions.eq = backend::StreamEq{QStringLiteral("creator_id"), userId_};
    ownSubscription_ = client_.realtime().stream(projectsTable, ownOptions).listen(
        [weak](const QJsonArray& rows) {
            if (const auto self = weak.lock()) {
                self->own_ = rows;
                self->received();
            }
        },
        onError);

    backend::TableStreamOptions sharedOptions;
    sharedOptions.changeSource = projectsTable;
    sharedSubscription_ = client_.realtime().stream(sharedProjectsView, sharedOptions).listen(
        [weak](const QJsonArray& rows) {
            if (const auto self = weak.lock()) {
                self->shared_ = rows;
                self->received();
            }
        },
        onError);
}

void ProjectsFeed::stop()
{
    stopped_ = true;
    waiting_.clear();
    ownSubscription_.cancel();
    sharedSubscription_.cancel();
}

void ProjectsFeed::received()
{
    if (stopped_ || !own_ || !shared_)
        return;
    waiting_.push_back(merge(*own_, *shared_));
    if (!draining_)
        drain(shared_from_this());
}

QCoro::Task<> ProjectsFeed::drain(std::shared_ptr<ProjectsFeed> self)
{
    self->draining_ = true;
    while (!self->stopped_ && !self->waiting_.empty()) {
        QJsonArray rows = std::move(self->waiting_.front());
        self->waiting_.pop_front();
        std::optional<QList<ProjectModel>> list;
        std::optional<Error> failure;
        try {
            list = co_await self->withTodos(std::move(rows));
        } catch (...) {
            failure = state::errorFrom(std::current_exception());
        }
        if (self->stopped_)
            break;
        if (list)
            self->sink_.add(*list);
        else
            self->sink_.addError(*failure);
    }
    self->draining_ = false;
}

QCoro::Task<QList<ProjectModel>> ProjectsFeed::withTodos(QJsonArray rows)
{
    QList<ProjectModel> projects;
    for (const QJsonValue& row : rows)
        projects.append(projectFromRow(row.toObject()));
    for (ProjectModel& project : projects) {
        const backend::QueryBuilder query =
            client_.from(todosTable).select().eq(projectIdColumn, project.id).order(createdAtColumn);
        const QJsonArray todoRows = co_await query.execute();
        for (const QJsonValue& todo : todoRows)
            project.todos.append(TodoModel::fromJson(todo.toObject()));
    }
    co_return projects;
}

QJsonArray ProjectsFeed::merge(const QJsonArray& own, const QJsonArray& shared)
{
    QJsonArray merged;
    QHash<QString, qsizetype> places;
    for (const QJsonArray* rows : {&own, &shared}) {
        for (const QJsonValue& row : *rows) {
            const QString id = row.toObject().value(idColumn).toString();
            const auto place = places.constFind(id);
            if (place != places.constEnd()) {
                merged[*place] = row;
            } else {
                places.insert(id, merged.size());
                merged.append(row);
            }
        }
    }
    return merged;
}

ProjectModel ProjectsFeed::projectFromRow(const QJsonObject& row)
{
    ProjectModel project;
    project.id = json::requireString(row, QStringLiteral("id"));
    project.title = json::requireString(row, QStringLiteral("title"));
    project.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    for (const QJsonValue& collaborator : json::optArray(row, QStringLiteral("collaborators")).value_or(QJsonArray()))
        project.collaborators.append(collaborator.isString() ? collaborator.toString() : json::stableText(collaborator));
    project.isCompleted = json::requireBool(row, QStringLiteral("is_completed"));
    project.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    return project;
}

} // namespace vantorel::calendar
