#pragma once

#include "core/state/ordered_async_mapper.h"
#include "core/state/stream.h"
#include "features/calendar/models/project_model.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::calendar {

// One listening to the live project list: the two table streams, their latest
// lists, and the merged lists on their way to getting their todos.
class ProjectsFeed : public std::enable_shared_from_this<ProjectsFeed> {
public:
    ProjectsFeed(backend::BackendClient& client, QString userId, state::StreamSink<QList<ProjectModel>> sink);

    void start();
    void stop();

    // The own rows, then the shared rows whose id is not among them; a repeated
    // id takes the later row's content in the earlier place.
    static QJsonArray merge(const QJsonArray& own, const QJsonArray& shared);
    // A project of the list, without todos yet. Throws vantorel::Error for a row
    // that cannot be read (is_completed must be a boolean).
    static ProjectModel projectFromRow(const QJsonObject& row);

private:
    void received();
    static QCoro::Task<QList<ProjectModel>> withTodos(std::weak_ptr<ProjectsFeed> weak, QJsonArray rows);

    backend::BackendClient& client_;
    QString userId_;
    state::StreamSink<QList<ProjectModel>> sink_;
    state::StreamSubscription ownSubscription_;
    state::StreamSubscription sharedSubscription_;
    std::optional<QJsonArray> own_;
    std::optional<QJsonArray> shared_;
    std::shared_ptr<state::OrderedAsyncMapper<QJsonArray, QList<ProjectModel>>> projects_;
};

} // namespace vantorel::calendar
