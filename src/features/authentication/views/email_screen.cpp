/*
 * Asks for the e-mail address of the new account and leads on to the password page. Each edit
 * copies the field's text into address_ and runs refresh, which updates the error line and the
 * button's look. A tap on the button runs next, which checks the address again, writes it into the
 * shared sign-up form and pushes the password page.
 */
#include "features/authentication/views/email_screen.h"

#include "core/state/provider_container.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/authentication/views/auth_page.h"
#include "features/authentication/views/form_button.h"
#include "features/authentication/views/password_screen.h"
#include "features/authentication/views/sign_up_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::authentication {

EmailScreen::EmailScreen(state::ProviderContainer& container, QString userName, QWidget* parent)
    : QWidget(parent), container_(container), userName_(std::move(userName))
{
    setObjectName(QStringLiteral("EmailScreen"));
    QVBoxLayout* column = page::makeCard(this, QSize(350, 300), QSize(400, 300));
    QWidget* card = column->parentWidget();

    auto* header = new QHBoxLayout();
    QPushButton* back = page::backArrow(QStringLiteral("emailBack"), card);
    header->addWidget(back);
    header->addWidget(page::title(QStringLiteral("What is your Email,"), card), 1);
    // Makes up for the arrow on the left, so that the title sits near the middle of the card.
    header->addSpacing(back->sizeHint().width());
    column->addLayout(header);
    QLabel* name = page::title(QStringLiteral("     ") + userName_ + QStringLiteral("?"), card);
    name->setObjectName(QStringLiteral("emailUserName"));
    column->addWidget(name);
    field_ = page::field(QStringLiteral("emailField"), QStringLiteral("Email address"), card);
    field_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    column->addWidget(field_, 0, Qt::AlignHCenter);
    error_ = page::fieldError(QStringLiteral("emailError"), card);
    column->addWidget(error_, 0, Qt::AlignHCenter);
    next_ = new FormButton(card);
    next_->setObjectName(QStringLiteral("emailNext"));
    column->addWidget(next_, 0, Qt::AlignHCenter);

    connect(back, &QPushButton::clicked, this, [this] { page::pop(this); });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        address_ = text;
        refresh();
    });
    connect(next_, &FormButton::tapped, this, &EmailScreen::next);
    // Gives the button its disabled look before anything has been typed.
    refresh();
}

// An empty field is no error to show, yet it cannot be sent: no message, disabled look. Text that
// is not a valid address gets both the message and the disabled look; a valid one gets neither.
void EmailScreen::refresh()
{
    const bool valid = signup::isValidEmail(address_);
    page::setFieldError(error_, !address_.isEmpty() && !valid ? QStringLiteral("Email not valid") : QString());
    next_->setDisabledLook(address_.isEmpty() || !valid);
}

void EmailScreen::next()
{
    // Needed although the button may look disabled, because FormButton reports taps in that state
    // too.
    if (address_.isEmpty() || !signup::isValidEmail(address_))
        return;
    // The form is stored as a whole, so it is read, changed and written back to keep what other
    // pages entered. An address from an earlier pass is replaced.
    QVariantMap form = container_.read(signUpForm);
    form.insert(signUpKeys::email, address_);
    container_.setState(signUpForm, form);
    page::push(this, new PasswordScreen(container_));
}

} // namespace vantorel::authentication
