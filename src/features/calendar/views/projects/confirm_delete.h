#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vantorel::calendar {

enum class Deletable { project, todo };

// The modal question before deleting a project or a todo named `name`:
// "프로젝트 삭제" or "할 일 삭제", "취소" and a red "삭제". `answer` gets
// true only for "삭제"; any other way of closing is no. Returns at once; the
// dialog is named "deleteProjectDialog" or "deleteTodoDialog".
void confirmDeletion(QWidget* parent, Deletable what, const QString& name, std::function<void(bool)> answer);

} // namespace vantorel::calendar
