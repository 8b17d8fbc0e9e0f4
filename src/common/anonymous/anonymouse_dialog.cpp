/*
 * Builds a one-field name dialog and wraps it in a coroutine that opens it, waits for the answer
 * and returns the name, or nothing if it was not accepted.
 */
#include "common/anonymous/anonymouse_dialog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace vantorel::common {

AnonymousNameDialog::AnonymousNameDialog(QWidget* parent) : AppDialog(parent, QStringLiteral("익명 이름 설정"))
{
    setObjectName(QStringLiteral("anonymousNameDialog"));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("anonymousNameField"));
    field_->setPlaceholderText(QStringLiteral("사용할 이름을 입력하세요"));
    field_->setMinimumWidth(260);
    setBody(field_);
    addButton(QStringLiteral("취소"), QStringLiteral("anonymousNameCancel"), Reject);
    QPushButton* ok = addButton(QStringLiteral("확인"), QStringLiteral("anonymousNameConfirm"), Default);
    // An empty field leaves the dialog open. The name is stored before accept() so that it is
    // there once ask resumes.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (field_->text().isEmpty())
            return;
        name_ = field_->text();
        accept();
    });
}

QCoro::Task<std::optional<QString>> AnonymousNameDialog::ask(QWidget* parent)
{
    auto* dialog = new AnonymousNameDialog(parent);
    // The dialog has to survive its own closing, since ask reads the name afterwards and then
    // deletes it.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The parent may destroy the dialog during the wait; the guard is then null and no name is
    // returned.
    QPointer<AnonymousNameDialog> guard(dialog);
    const int answer = co_await dialogAnswer(dialog);
    std::optional<QString> name;
    if (guard) {
        if (answer == QDialog::Accepted)
            name = guard->name();
        guard->deleteLater();
    }
    co_return name;
}

} // namespace vantorel::common
