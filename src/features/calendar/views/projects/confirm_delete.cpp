#include "features/calendar/views/projects/confirm_delete.h"

#include "common/widgets/app_dialog.h"
#include "features/calendar/views/projects/projects_style.h"

#include <QPushButton>

namespace vantorel::calendar {

void confirmDeletion(QWidget* parent, const QString& objectName, const QString& title, const QString& text,
                     std::function<void(bool)> answer)
{
    auto* dialog = new common::AppDialog(parent, title);
    dialog->setObjectName(objectName);
    dialog->setText(text);
    dialog->addButton(QStringLiteral("취소"), objectName + QStringLiteral("Cancel"), common::AppDialog::Reject);
    QPushButton* yes = dialog->addButton(QStringLiteral("삭제"), objectName + QStringLiteral("Confirm"),
                                         common::AppDialog::Accept);
    yes->setStyleSheet(QStringLiteral("color: %1;").arg(projectsstyle::red.name()));
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer = std::move(answer)](int result) { answer(result == QDialog::Accepted); });
    dialog->open();
}

} // namespace vantorel::calendar
