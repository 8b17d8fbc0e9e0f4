#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vantorel::calendar {

// The modal question before a deletion: `title`, `text`, "취소" and a red
// "삭제". `answer` gets true only for "삭제"; any other way of closing is no.
// Returns at once; the dialog is named `objectName`.
void confirmDeletion(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                     std::function<void(bool)> answer);

} // namespace vantorel::calendar
