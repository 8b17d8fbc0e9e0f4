// The question a fresh notes screen asks about a temporary save a crash left.

#include "common/widgets/app_dialog.h"
#include "features/notes/views/note_screen.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::notes {

// Builds a modal-style question with the note's title and the local time of the temporary save,
// then suspends until the dialog is answered. The result has three states: true for restoring,
// false for ignoring, and no value when the dialog ends without either button.
QCoro::Task<std::optional<bool>> NoteScreen::showRecoveryDialog(QString title, QDateTime time)
{
    auto* dialog = new common::AppDialog(this, QStringLiteral("임시 저장된 내용 발견"));
    dialog->setObjectName(QStringLiteral("recoveryDialog"));
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* noteLine = new QLabel(QStringLiteral("노트: ") + title, body);
    noteLine->setObjectName(QStringLiteral("recoveryNoteTitle"));
    auto* timeLine = new QLabel(
        QStringLiteral("마지막 임시 저장: ") + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), body);
    timeLine->setObjectName(QStringLiteral("recoveryTime"));
    auto* question = new QLabel(QStringLiteral("저장되지 않은 변경사항이 있습니다.\n복구하시겠습니까?"), body);
    for (QLabel* l : {noteLine, timeLine, question}) {
        l->setWordWrap(true);
        column->addWidget(l);
    }
    dialog->setBody(body);
    auto* ignore = dialog->addButton(QStringLiteral("무시"), QStringLiteral("recoveryIgnore"));
    auto* restore = dialog->addButton(QStringLiteral("복구"), QStringLiteral("recoveryRestore"), common::AppDialog::Default);
    // Shared by both click handlers and this coroutine, so the answer can still be read after the
    // wait, whatever has become of the dialog by then.
    auto answer = std::make_shared<std::optional<bool>>();
    // The answer is stored before the dialog closes, because closing it lets the waiting coroutine
    // go on.
    connect(ignore, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = false;
        dialog->reject();
    });
    connect(restore, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    co_await common::dialogAnswer(dialog);
    co_return *answer;
}

} // namespace vantorel::notes
