#include "features/calendar/models/todo_model.h"

#include "core/json.h"
#include "features/calendar/models/model_fields.h"

namespace vantorel::calendar {

TodoModel TodoModel::fromJson(const QJsonObject& json)
{
    TodoModel todo;
    todo.id = json::requireString(json, QStringLiteral("id"));
    todo.projectId = json::requireString(json, QStringLiteral("project_id"));
    todo.content = json::requireString(json, QStringLiteral("content"));
    todo.isCompleted = json::optBool(json, QStringLiteral("is_completed")).value_or(false);
    todo.assigneeId = json::optString(json, QStringLiteral("assignee_id"));
    todo.appointmentId = json::optString(json, QStringLiteral("appointment_id"));
    todo.createdAt = fields::optTime(json, QStringLiteral("created_at")).value_or(QDateTime::currentDateTime());
    todo.completedAt = fields::optTime(json, QStringLiteral("completed_at"));
    return todo;
}

} // namespace vantorel::calendar
