#pragma once

#include "core/state/stream.h"
#include "core/state/value_providers.h"
#include "features/calendar/models/project_model.h"

#include <QCoroTask>
#include <QList>
#include <optional>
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

    // Inserts an open project created now and gives the stored row.
    QCoro::Task<ProjectModel> createProject(QString title, QString creatorId, QStringList collaborators) const;
    // Writes title, is_completed and completed_at of the project's row.
    QCoro::Task<> updateProject(ProjectModel project) const;
    // Deletes the project's row (the backend drops its todos).
    QCoro::Task<> deleteProject(QString projectId) const;
    // Inserts an open todo created now and gives the stored row.
    QCoro::Task<TodoModel> addTodo(QString projectId, QString content, std::optional<QString> appointmentId = {},
                                   std::optional<QString> assigneeId = {}) const;
    // Sets is_completed (completed_at now, or null when reopened); a todo that
    // already holds the flag is not written.
    QCoro::Task<> toggleTodo(QString todoId, bool isCompleted) const;
    QCoro::Task<> deleteTodo(QString todoId) const;

    // Every write that names a row by id throws vantorel::Error when no row
    // was changed (gone, or not the caller's to change).

private:
    backend::BackendClient& client_;
};

// The one repository of the container, over the window's backend client.
extern const state::Provider<std::shared_ptr<ProjectRepository>> projectRepository;

} // namespace vantorel::calendar
