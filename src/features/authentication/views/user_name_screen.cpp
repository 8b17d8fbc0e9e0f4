/*
 * Asks for a user name and lets the user go on once the backend reports it free. Typing updates
 * name_, clears the old error and calls refresh(); a tap runs startCheck(), which starts check()
 * as a detached coroutine. When the name is free, check() starts the shared sign-up form with it
 * and pushes the e-mail page; otherwise an error appears under the field. checking_ is true from
 * the start of a check to its end and controls both the button's look and whether a tap counts.
 */
#include "features/authentication/views/user_name_screen.h"

#include "common/widgets/custom_loading_indicator.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/authentication/views/auth_page.h"
#include "features/authentication/views/email_screen.h"
#include "features/authentication/views/form_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::authentication {

UserNameScreen::UserNameScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("UserNameScreen"));
    QVBoxLayout* column = page::makeCard(this, QSize(350, 300), QSize(400, 300));
    QWidget* card = column->parentWidget();

    auto* header = new QHBoxLayout();
    QPushButton* back = page::backArrow(QStringLiteral("userNameBack"), card);
    header->addWidget(back);
    header->addWidget(page::title(QStringLiteral("Create Username"), card), 1);
    header->addSpacing(back->sizeHint().width());
    column->addLayout(header);
    column->addWidget(page::greyLine(QStringLiteral("나중에 언제든지 변경할 수 있습니다."), card));
    field_ = page::field(QStringLiteral("userNameField"), QStringLiteral("Username"), card);
    column->addWidget(field_, 0, Qt::AlignHCenter);
    error_ = page::fieldError(QStringLiteral("userNameError"), card);
    column->addWidget(error_, 0, Qt::AlignHCenter);

    // While the check runs the button shows a spinner in place of its label.
    next_ = new FormButton(card);
    next_->setObjectName(QStringLiteral("userNameNext"));
    next_->busyIndicator()->setObjectName(QStringLiteral("userNameSpinner"));
    column->addWidget(next_, 0, Qt::AlignHCenter);

    connect(back, &QPushButton::clicked, this, [this] { page::pop(this); });
    // An edit removes the message at once, because it was about the previous text.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        name_ = text;
        page::setFieldError(error_, QString());
        refresh();
    });
    // Turning taps away while checking_ is set keeps two checks from overlapping.
    connect(next_, &FormButton::tapped, this, [this] {
        if (!checking_)
            startCheck();
    });
    refresh();
}

void UserNameScreen::refresh()
{
    next_->setDisabledLook(checking_ || name_.isEmpty());
    next_->setBusy(checking_);
}

void UserNameScreen::startCheck()
{
    async::runDetached([self = QPointer<UserNameScreen>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->check();
    }, "user name check");
}

QCoro::Task<> UserNameScreen::check()
{
    QPointer<UserNameScreen> self(this);
    state::ProviderContainer& container = container_;
    checking_ = true;
    page::setFieldError(error_, QString());
    refresh();
    // The text may be edited while the backend is asked. This copy makes sure that the name stored
    // and passed on is the one that was checked.
    const QString name = name_;
    QString error;
    bool goOn = false;
    try {
        const std::shared_ptr<AuthenticationRepository> repository = container.read(autRepo);
        const bool free = co_await repository->isUserNameFree(name);
        // An empty name that is reported free neither goes on nor shows an error.
        if (!free)
            error = QStringLiteral("이미 사용 중인 사용자 이름입니다.");
        else
            goOn = !name.isEmpty();
    } catch (const std::exception& e) {
        vlog::warn("User name check failed: ", e.what());
        error = QStringLiteral("오류가 발생했습니다. 다시 시도해주세요.");
    }
    // The page may have been destroyed during the await, so members are touched only after this
    // test.
    if (!self)
        co_return;
    if (goOn) {
        // This replaces the whole form, so entries from an earlier attempt are dropped and only
        // the name remains.
        container.setState(signUpForm, QVariantMap{{signUpKeys::name, name}});
        page::push(this, new EmailScreen(container, name));
    }
    // This also runs after the next page has been pushed, so the page is usable again when the
    // user comes back.
    page::setFieldError(error_, error);
    checking_ = false;
    refresh();
}

} // namespace vantorel::authentication
