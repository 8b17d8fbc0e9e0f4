/*
 * Asks for an e-mail address and requests a recovery mail for it. The send button runs
 * startSend(), which starts send() as a detached coroutine; send() checks the address, awaits the
 * login view model and reads the outcome from the model's state. Input mistakes appear under the
 * field, while the result of the request appears as a snack on the parent widget.
 */
#include "features/authentication/views/password_reset_dialog.h"

#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/authentication/view_models/login_view_model.h"
#include "features/authentication/views/auth_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::authentication {

PasswordResetDialog::PasswordResetDialog(state::ProviderContainer& container, QWidget* parent)
    : AppDialog(parent, QStringLiteral("비밀번호 재설정")), container_(container)
{
    setObjectName(QStringLiteral("PasswordResetDialog"));
    setModal(true);

    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* text = new QLabel(QStringLiteral("등록된 이메일 주소를 입력하시면\n비밀번호 재설정 링크를 보내드립니다."), body);
    column->addWidget(text);
    column->addSpacing(8);
    auto* label = new QLabel(QStringLiteral("이메일"), body);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(common::palette::authHint.name()));
    column->addWidget(label);
    email_ = page::field(QStringLiteral("resetEmailField"), QStringLiteral("example@email.com"), body);
    // The current width becomes the minimum and the upper limit is lifted, so the layout may
    // stretch the field.
    email_->setMinimumWidth(email_->width());
    email_->setMaximumWidth(QWIDGETSIZE_MAX);
    column->addWidget(email_);
    error_ = page::fieldError(QStringLiteral("resetEmailError"), body);
    error_->setMinimumWidth(0);
    error_->setMaximumWidth(QWIDGETSIZE_MAX);
    column->addWidget(error_);
    setBody(body);

    addButton(QStringLiteral("취소"), QStringLiteral("resetCancelButton"), Reject);
    send_ = addButton(QStringLiteral("전송"), QStringLiteral("resetSendButton"), Default);
    connect(send_, &QPushButton::clicked, this, &PasswordResetDialog::startSend);
}

void PasswordResetDialog::startSend()
{
    // The guarded pointer is tested before send() touches a member, in case the dialog is gone
    // when the coroutine starts.
    async::runDetached([self = QPointer<PasswordResetDialog>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->send();
    }, "password reset mail");
}

QCoro::Task<> PasswordResetDialog::send()
{
    const QString address = email_->text();
    if (address.isEmpty()) {
        page::setFieldError(error_, QStringLiteral("이메일을 입력해주세요"));
        co_return;
    }
    if (!address.contains(QLatin1Char('@'))) {
        page::setFieldError(error_, QStringLiteral("올바른 이메일 형식이 아닙니다"));
        co_return;
    }
    page::setFieldError(error_, QString());
    QPointer<PasswordResetDialog> self(this);
    LoginViewModel& model = container_.notifier(logInProvider);
    // Holds the model for the whole request, because its state is read after the await.
    const auto keep = model.shared_from_this();
    QString email = address;
    co_await model.resetPassword(std::move(email));
    // The dialog may have been destroyed during the request, so no member may be read before this
    // test.
    if (!self)
        co_return;
    if (const Error* failure = model.state().error()) {
        page::snack(parentWidget(), QStringLiteral("오류가 발생했습니다: ") + failure->message());
        co_return;
    }
    // The parent is fetched first, since accept() closes the dialog and the snack needs a widget
    // that stays.
    QWidget* screen = parentWidget();
    accept();
    page::snack(screen, QStringLiteral("비밀번호 재설정 이메일을 발송했습니다."));
}

} // namespace vantorel::authentication
