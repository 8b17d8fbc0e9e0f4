/*
 * Shows the entry page of the sign-up flow with two ways on: the e-mail button pushes the user
 * name page, and the login link leads back to logging in. The container is not read here; it is
 * kept to be handed to the next page.
 */
#include "features/authentication/views/sign_up_screen.h"

#include "features/authentication/views/auth_button.h"
#include "features/authentication/views/auth_page.h"
#include "features/authentication/views/user_name_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::authentication {

SignUpScreen::SignUpScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("SignUpScreen"));
    QVBoxLayout* column = page::makeCard(this, QSize(350, 320), QSize(380, 450));
    // The layout's parent is the card itself, which the widgets below need as their parent.
    QWidget* card = column->parentWidget();

    column->addWidget(page::title(QStringLiteral("계정 생성하기"), card));
    column->addWidget(page::greyLine(QStringLiteral("계정을 생성하고,"), card));
    column->addWidget(page::greyLine(QStringLiteral(" 동료들을 팔로우하고, "), card));
    column->addWidget(page::greyLine(QStringLiteral("당신의 업무생산성을 높이세요."), card));
    column->addSpacing(8);
    auto* email = new AuthButton(QStringLiteral("   Use Email & password"), common::icons::material::email, card);
    email->setObjectName(QStringLiteral("useEmailButton"));
    column->addWidget(email, 0, Qt::AlignHCenter);
    QPushButton* login = page::linkRow(column, QStringLiteral("이미 계정이 있습니까?"), QStringLiteral("Login "),
                                       QStringLiteral("loginLink"));

    // Each tap creates a new user name page, so text typed on an earlier visit is not carried
    // over.
    connect(email, &AuthButton::tapped, this, [this] { page::push(this, new UserNameScreen(container_)); });
    connect(login, &QPushButton::clicked, this, [this] {
        // Pushed from the login page: back to it. Opened as "/signup" itself:
        // there is no page below, so the login page is opened instead.
        if (page::pushedCount(this) > 0)
            page::pop(this);
        else
            page::go(this, QStringLiteral("/login"));
    });
}

} // namespace vantorel::authentication
