#pragma once

#include "features/calendar/models/todo_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::calendar {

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

    bool operator==(const ProjectModel&) const = default;
};

} // namespace vantorel::calendar
