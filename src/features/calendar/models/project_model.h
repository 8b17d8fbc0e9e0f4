#pragma once

#include "features/calendar/models/todo_model.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::calendar {

// The title that marks the default project, the one the daily todos go to.
inline const QString defaultProjectTitle = QStringLiteral("오늘의 할일");

// One row of projects, with its todos.
struct ProjectModel {
    QString id;
    QString title;
    QString creatorId;
    QStringList collaborators;
    QList<TodoModel> todos;
    bool isCompleted = false;
    QDateTime createdAt;
    std::optional<QDateTime> completedAt;

    // id, title, creator_id and created_at are required; missing collaborators
    // or todos give empty lists, a missing is_completed false. Throws vantorel::Error.
    static ProjectModel fromJson(const QJsonObject& json);
    // The full form, todos included.
    QJsonObject toJson() const;

    bool operator==(const ProjectModel&) const = default;
};

} // namespace vantorel::calendar
