#pragma once

#include "core/state/stream.h"
#include "core/state/value_providers.h"
#include "features/calendar/models/project_model.h"

#include <QList>
#include <QString>
#include <memory>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::calendar {

// The user's projects and their todos in the tables projects and project_todos.
class ProjectRepository {
public:
    explicit ProjectRepository(backend::BackendClient& client);

    // The live list of the user's projects: the own ones (projects by
    // creator_id) followed by the shared ones (the view projects_with_user)
    // that are not among them, each with its todos in creation order. A new
    // list follows every change of either; lists are finished one at a time,
    // in order. A row that cannot be read, or a failed todo read, makes that
    // delivery an error.
    state::Stream<QList<ProjectModel>> getProjectsStream(const QString& userId) const;

private:
    backend::BackendClient& client_;
};

// The one repository of the container, over the window's backend client.
extern const state::Provider<std::shared_ptr<ProjectRepository>> projectRepository;

} // namespace vantorel::calendar
