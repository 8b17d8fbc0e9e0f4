#pragma once

#include "common/widgets/app_dialog.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

namespace vantorel::automation {

// Opens `created` modally over its parent and waits: its result() when it was
// accepted, nothing otherwise (also when its window went away first).
template <typename Dialog>
auto awaitDialogResult(Dialog* created) -> QCoro::Task<decltype(created->result())>
{
    QPointer<Dialog> dialog = created;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    const int answer = co_await common::dialogAnswer(dialog.data());
    decltype(created->result()) result;
    if (dialog) {
        if (answer == QDialog::Accepted)
            result = dialog->result();
        dialog->deleteLater();
    }
    co_return result;
}

} // namespace vantorel::automation
