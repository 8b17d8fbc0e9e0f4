#pragma once

#include "features/calendar/models/todo_model.h"

#include <QByteArray>
#include <optional>

namespace vantorel::calendar {

// The data of a todo dragged onto the calendar (under todoMimeType): the
// todo's record as JSON.
QByteArray todoDragData(const TodoModel& todo);
// Nothing when the data is not a todo's record.
std::optional<TodoModel> todoFromDragData(const QByteArray& data);

} // namespace vantorel::calendar
