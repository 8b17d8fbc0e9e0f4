#include "features/calendar/models/project_model.h"

#include "core/json.h"
#include "core/row_fields.h"
#include "core/time.h"

#include <QJsonArray>

namespace vantorel::calendar {

ProjectModel ProjectModel::fromJson(const QJsonObject& json)
{
    ProjectModel project;
    project.id = json::requireString(json, QStringLiteral("id"));
    project.title = json::requireString(json, QStringLiteral("title"));
    project.creatorId = json::requireString(json, QStringLiteral("creator_id"));
    // A collaborator that is not a text is kept in its stableText form instead of failing the row,
    // unlike an appointment's partner_id.
    for (const QJsonValue& collaborator : json::optArray(json, QStringLiteral("collaborators")).value_or(QJsonArray()))
        project.collaborators.append(collaborator.isString() ? collaborator.toString() : json::stableText(collaborator));
    project.isCompleted = fields::flag(json, QStringLiteral("is_completed"));
    // An entry that is not an object becomes an empty object here and then fails on its missing
    // id.
    for (const QJsonValue& todo : json::optArray(json, QStringLiteral("todos")).value_or(QJsonArray()))
        project.todos.append(TodoModel::fromJson(todo.toObject()));
    project.createdAt = fields::requireTime(json, QStringLiteral("created_at"));
    project.completedAt = fields::optTime(json, QStringLiteral("completed_at"));
    return project;
}

QJsonObject ProjectModel::toJson() const
{
    QJsonArray todoRows;
    for (const TodoModel& todo : todos)
        todoRows.append(todo.toJson());
    QJsonObject json;
    json.insert(QLatin1String("id"), id);
    json.insert(QLatin1String("title"), title);
    json.insert(QLatin1String("creator_id"), creatorId);
    json.insert(QLatin1String("collaborators"), QJsonArray::fromStringList(collaborators));
    json.insert(QLatin1String("is_completed"), isCompleted);
    json.insert(QLatin1String("todos"), todoRows);
    json.insert(QLatin1String("created_at"), timeutil::toIso(createdAt));
    // The key is written even without a completion time, as null, so a reopened project does not
    // keep an old one.
    json.insert(QLatin1String("completed_at"), completedAt ? QJsonValue(timeutil::toIso(*completedAt)) : QJsonValue());
    return json;
}

} // namespace vantorel::calendar
