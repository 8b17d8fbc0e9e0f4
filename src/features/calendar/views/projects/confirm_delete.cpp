/*
 * Builds the question from the kind of item and turns whichever way the dialog ends into one yes
 * or no for the caller.
 */
#include "features/calendar/views/projects/confirm_delete.h"

#include "common/widgets/app_dialog.h"
#include "features/calendar/views/projects/projects_style.h"

#include <QPushButton>

namespace vantorel::calendar {

void confirmDeletion(QWidget* parent, Deletable what, const QString& name, std::function<void(bool)> answer)
{
    const bool project = what == Deletable::project;
    // Also the stem of the button names: "deleteTodoDialog" gives "deleteTodoDialogCancel" and
    // "deleteTodoDialogConfirm".
    const QString objectName = project ? QStringLiteral("deleteProjectDialog") : QStringLiteral("deleteTodoDialog");
    auto* dialog = new common::AppDialog(parent, project ? QStringLiteral("프로젝트 삭제") : QStringLiteral("할 일 삭제"));
    dialog->setObjectName(objectName);
    dialog->setText(QStringLiteral("'") + name +
                    (project ? QStringLiteral("' 프로젝트를 삭제하시겠습니까?") : QStringLiteral("' 할 일을 삭제하시겠습니까?")));
    dialog->addButton(QStringLiteral("취소"), objectName + QStringLiteral("Cancel"), common::AppDialog::Reject);
    QPushButton* yes = dialog->addButton(QStringLiteral("삭제"), objectName + QStringLiteral("Confirm"),
                                         common::AppDialog::Accept);
    yes->setStyleSheet(QStringLiteral("color: %1;").arg(projectsstyle::red.name()));
    // finished comes for accepting and rejecting alike, so `answer` also hears about a no. It is
    // moved into the connection because this function returns before the user decides.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    dialog->open();
}

} // namespace vantorel::calendar
