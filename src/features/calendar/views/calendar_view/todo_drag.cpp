#include "features/calendar/views/calendar_view/todo_drag.h"

#include "core/error.h"

#include <QJsonDocument>

namespace vantorel::calendar {

QByteArray todoDragData(const TodoModel& todo) { return QJsonDocument(todo.toJson()).toJson(QJsonDocument::Compact); }

std::optional<TodoModel> todoFromDragData(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Text that fails to parse gives a null document, so broken JSON and JSON arrays both end
    // here.
    if (!document.isObject())
        return std::nullopt;
    try {
        return TodoModel::fromJson(document.object());
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace vantorel::calendar
