#include "features/calendar/models/todo_model.h"

#include "core/json.h"
#include "core/row_fields.h"
#include "core/time.h"

namespace vantorel::calendar {

TodoModel TodoModel::fromJson(const QJsonObject& json)
{
    TodoModel todo;
    todo.id = json::requireString(json, QStringLiteral("id"));
    todo.projectId = json::requireString(json, QStringLiteral("project_id"));
    todo.content = json::requireString(json, QStringLiteral("content"));
    todo.isCompleted = fields::flag(json, QStringLiteral("is_completed"));
    todo.assigneeId = json::optString(json, QStringLiteral("assignee_id"));
    todo.appointmentId = json::optString(json, QStringLiteral("appointment_id"));
    // The fallback is the moment of reading, so two reads of the same row without created_at can
    // give models that compare unequal.
    todo.createdAt = fields::optTime(json, QStringLiteral("created_at")).value_or(QDateTime::currentDateTime());
    todo.completedAt = fields::optTime(json, QStringLiteral("completed_at"));
    return todo;
}

QJsonObject TodoModel::toJson() const
{
    // A generic lambda, because if constexpr discards the unused branch only inside a template: a
    // QDateTime has to be turned into ISO text, while a QString converts to QJsonValue by itself.
    const auto optional = [](const auto& value) -> QJsonValue {
        if (!value)
            return QJsonValue();
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, QDateTime>)
            return timeutil::toIso(*value);
        else
            return *value;
    };
    QJsonObject json;
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("project_id"), projectId);
    json.insert(QLatin1String("content"), content);
    json.insert(QLatin1String("is_completed"), isCompleted);
    json.insert(QLatin1String("assignee_id"), optional(assigneeId));
    json.insert(QLatin1String("appointment_id"), optional(appointmentId));
    json.insert(QLatin1String("created_at"), timeutil::toIso(createdAt));
    json.insert(QLatin1String("completed_at"), optional(completedAt));
    return json;
}

} // namespace vantorel::calendar
