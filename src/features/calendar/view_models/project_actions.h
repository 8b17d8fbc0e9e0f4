#pragma once

#include "features/calendar/models/project_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::calendar {

// Every change of projects and todos of a window: each waits for its backend
// work, then invalidates projectsStreamProvider so that every view of the list
// reads it afresh. A failure reaches the caller (after its log line) and skips
// the invalidation.
class ProjectActions {
public:
    explicit ProjectActions(state::ProviderContainer& container) : container_(container) {}

    // Signed out: does nothing.
    QCoro::Task<> addProject(QString title, QStringList collaborators);
    // Completes a project of the current list ("Project not found" otherwise).
    QCoro::Task<> markProjectAsCompleted(QString projectId);
    // Flips a todo of the current list ("Project not found", "Todo not found").
    QCoro::Task<> toggleTodo(QString projectId, QString todoId);
    QCoro::Task<TodoModel> addTodo(QString projectId, QString content, std::optional<QString> appointmentId = {},
                                   std::optional<QString> assigneeId = {});
    QCoro::Task<> deleteProject(QString projectId);
    QCoro::Task<> deleteTodo(QString todoId);

    // The current list, waiting for the first one when none has come yet.
    QCoro::Task<QList<ProjectModel>> currentProjects();

private:
    void reload();

    state::ProviderContainer& container_;
};

// The user's own default project of a list (a shared project of that title is
// someone else's), or nothing.
const ProjectModel* findDefaultProject(const QList<ProjectModel>& projects, const QString& userId);
// The project of that id in a list, or nothing.
const ProjectModel* findProject(const QList<ProjectModel>& projects, const QString& projectId);

} // namespace vantorel::calendar
