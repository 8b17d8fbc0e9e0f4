#include "features/calendar/repositories/projects_feed.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "core/json.h"
#include "core/state/async_value.h"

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
    // Created before the subscriptions, because their callbacks use projects_ without a null
    // check.
    projects_ = std::make_shared<state::OrderedAsyncMapper<QJsonArray, QList<ProjectModel>>>(
        [weak](QJsonArray rows) { return withTodos(weak, std::move(rows)); }, sink_);
    const auto onError = [weak](const Error& error) {
        if (const auto self = weak.lock())
            self->projects_->addError(error);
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
    // The rows come from the view, but the table projects is named as the source of changes.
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
    // The test allows stop() without an earlier start(). Stopping the mapper first makes
    // received() ignore rows that still arrive while the subscriptions are being cancelled.
    if (projects_)
        projects_->stop();
    ownSubscription_.cancel();
    sharedSubscription_.cancel();
}

void ProjectsFeed::received()
{
    // Nothing is pushed until both sides have delivered once, which avoids a list with one half
    // missing. An empty array counts as delivered, so a user without shared projects still gets a
    // list.
    if (projects_->stopped() || !own_ || !shared_)
        return;
    projects_->push(merge(*own_, *shared_));
}

QCoro::Task<QList<ProjectModel>> ProjectsFeed::withTodos(std::weak_ptr<ProjectsFeed> weak, QJsonArray rows)
{
    QList<ProjectModel> projects;
    // The locked pointer lives in the coroutine frame and keeps the feed, and with it client_,
    // reachable across the await below.
    const auto self = weak.lock();
    if (!self)
        co_return projects;
    for (const QJsonValue& row : rows)
        projects.append(projectFromRow(row.toObject()));
    if (projects.isEmpty())
        co_return projects;
    // One read for the todos of every project, handed out in creation order.
    QList<backend::FilterValue> ids;
    // Maps a project id to its index in projects; merge() has already made the ids unique.
    QHash<QString, qsizetype> places;
    for (qsizetype i = 0; i < projects.size(); ++i) {
        ids.append(projects[i].id);
        places.insert(projects[i].id, i);
    }
    const backend::QueryBuilder query =
        self->client_.from(todosTable).select().in(projectIdColumn, ids).order(createdAtColumn);
    const QJsonArray todoRows = co_await query.execute();
    for (const QJsonValue& todo : todoRows) {
        const QJsonObject row = todo.toObject();
        if (const auto place = places.constFind(row.value(projectIdColumn).toString()); place != places.constEnd())
            projects[*place].todos.append(TodoModel::fromJson(row));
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
                // A repeated id keeps its first position but takes the later row: own [A, B] and
                // shared [B2, C], where B2 has B's id, give [A, B2, C].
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
    // The list's rows must carry is_completed; todos and completion are filled in elsewhere.
    json::requireBool(row, QStringLiteral("is_completed"));
    QJsonObject columns = row;
    columns.remove(QStringLiteral("todos"));
    columns.remove(QStringLiteral("completed_at"));
    return ProjectModel::fromJson(columns);
}

} // namespace vantorel::calendar
