#include "features/calendar/repositories/project_repository.h"

#include "app/backend_instance.h"
#include "features/calendar/repositories/projects_feed.h"

namespace vantorel::calendar {

ProjectRepository::ProjectRepository(backend::BackendClient& client) : client_(client) {}

state::Stream<QList<ProjectModel>> ProjectRepository::getProjectsStream(const QString& userId) const
{
    backend::BackendClient* client = &client_;
    return state::Stream<QList<ProjectModel>>(
        [client, userId](state::StreamSink<QList<ProjectModel>> sink) -> std::function<void()> {
            auto feed = std::make_shared<ProjectsFeed>(*client, userId, std::move(sink));
            feed->start();
            return [feed] { feed->stop(); };
        });
}

const state::Provider<std::shared_ptr<ProjectRepository>> projectRepository(
    [](state::Ref&) { return std::make_shared<ProjectRepository>(app::backendClient()); });

} // namespace vantorel::calendar
