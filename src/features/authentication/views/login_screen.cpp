/*
 * Signs a user in from an e-mail and password form and offers the ways to sign-up and to the
 * password reset. Return in the password field and a tap on the button both go through startSubmit
 * to the coroutine submit, which validates, signs in, marks the account online and then opens the
 * notes. The sign-in can close this page while submit is still running, so submit works on locals
 * and tests a QPointer before it touches the page again.
 */
#include "features/authentication/views/login_screen.h"

#include "common/services/signed_in_user.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/log.h"
#include "core/secret.h"
#include "core/state/provider_container.h"
#include "features/authentication/view_models/login_view_model.h"
#include "features/authentication/views/auth_page.h"
#include "features/authentication/views/form_button.h"
#include "features/authentication/views/mark_online.h"
#include "features/authentication/views/password_reset_dialog.h"
#include "features/authentication/views/sign_up_screen.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::authentication {

LoginScreen::LoginScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("LoginScreen"));
    QVBoxLayout* column = page::makeCard(this, QSize(350, 350), QSize(380, 500));
    QWidget* card = column->parentWidget();

    column->addWidget(page::title(QStringLiteral("로그인하기"), card));
    column->addSpacing(8);
    email_ = page::field(QStringLiteral("loginEmailField"), QStringLiteral("Email"), card);
    emailError_ = page::fieldError(QStringLiteral("loginEmailError"), card);
    password_ = page::field(QStringLiteral("loginPasswordField"), QStringLiteral("Password"), card, true);
    passwordError_ = page::fieldError(QStringLiteral("loginPasswordError"), card);
    column->addWidget(email_, 0, Qt::AlignHCenter);
    column->addWidget(emailError_, 0, Qt::AlignHCenter);
    column->addWidget(password_, 0, Qt::AlignHCenter);
    column->addWidget(passwordError_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    next_ = new FormButton(card);
    next_->setObjectName(QStringLiteral("loginButton"));
    column->addWidget(next_, 0, Qt::AlignHCenter);
    QPushButton* signUp = page::linkRow(column, QStringLiteral("계정이 없습니까?"), QStringLiteral("Sign up  "),
                                        QStringLiteral("signUpLink"));
    QPushButton* forgot = page::linkRow(column, QStringLiteral("비밀번호를 잃어버렸습니까?"),
                                        QStringLiteral("비밀번호찾기  "), QStringLiteral("forgotPasswordLink"));

    // Return in the first field moves on to the password; in the second it submits, just as the
    // button does.
    connect(email_, &QLineEdit::returnPressed, password_, [this] { password_->setFocus(); });
    connect(password_, &QLineEdit::returnPressed, this, &LoginScreen::startSubmit);
    // Every tap starts another submission, also while one runs.
    connect(next_, &FormButton::tapped, this, &LoginScreen::startSubmit);
    connect(signUp, &QPushButton::clicked, this, [this] { page::push(this, new SignUpScreen(container_)); });
    connect(forgot, &QPushButton::clicked, this, &LoginScreen::openResetDialog);
}

// Sets both error lines on every call, so two empty fields are reported together and a message
// from an earlier try is cleared. It checks for emptiness alone; whether the values are right is
// left to the sign-in.
bool LoginScreen::validate()
{
    page::setFieldError(emailError_, email_->text().isEmpty() ? QStringLiteral("아이디를 입력하세요") : QString());
    page::setFieldError(passwordError_,
                        password_->text().isEmpty() ? QStringLiteral("비밀번호를 입력하세요") : QString());
    return !email_->text().isEmpty() && !password_->text().isEmpty();
}

// The submission is not tied to the event that started it, hence the QPointer: if the page has
// gone before the body runs, nothing is sent.
void LoginScreen::startSubmit()
{
    async::runDetached([self = QPointer<LoginScreen>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->submit();
    }, "login");
}

QCoro::Task<> LoginScreen::submit()
{
    if (!validate())
        co_return;
    // Stored before the sign-in, so the address is kept in saved_ after a failed try as well.
    saved_.insert(QStringLiteral("email"), email_->text());
    QPointer<LoginScreen> self(this);
    // Taken as a local reference because container_ belongs to the page and cannot be reached once
    // the page is destroyed. The container itself has to outlive the submission.
    state::ProviderContainer& container = container_;
    QString email = email_->text();
    Secret password(password_->text());
    try {
        LoginViewModel& model = container.notifier(logInProvider);
        co_await model.logIn(std::move(email), std::move(password));
        // The sign-in itself makes the router leave this page, so the account
        // is marked online whether or not the page is still shown.
        QString userId = container.read(common::signedInUserIdProvider);
        // With an empty id there is no account to mark, and the notes are opened all the same.
        // markOnline handles its own exceptions, so a failure there does not turn a good login
        // into a failed one.
        if (!userId.isEmpty())
            co_await markOnline(container, std::move(userId));
        if (self)
            page::go(self, QStringLiteral("/notes"));
    } catch (const Error& e) {
        vlog::warn("Login failed: ", e.message());
        // The page stays as it was, with the typed text still in the fields for another try. If it
        // has gone, the log line is all that remains of the failure.
        if (self)
            page::snack(self, QStringLiteral("로그인 실패: ") + e.message());
    }
}

// open() returns at once and leaves the event loop running, unlike exec(). With this page as
// parent, the dialog cannot outlive it.
void LoginScreen::openResetDialog()
{
    auto* dialog = new PasswordResetDialog(container_, this);
    dialog->open();
}

} // namespace vantorel::authentication
