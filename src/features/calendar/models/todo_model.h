#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::calendar {

// One row of project_todos.
struct TodoModel {
    QString id;
    QString projectId;
    QString content;
    bool isCompleted = false;
    std::optional<QString> assigneeId;
    std::optional<QString> appointmentId;
    QDateTime createdAt = QDateTime::currentDateTime();
    std::optional<QDateTime> completedAt;

    // id, project_id and content are required texts; a missing is_completed is
    // false and a missing created_at is now. Throws vantorel::Error otherwise.
    static TodoModel fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    bool operator==(const TodoModel&) const = default;
};

} // namespace vantorel::calendar
