/*
 * Shows which address the confirmation mail went to and finds out whether it has been confirmed by
 * trying to sign in. A click on the confirm button goes through startCheck to the coroutine check,
 * which takes the address from this screen and the password from the shared sign-up form. The
 * result is told in a snack bar; when the form holds no password, the user is sent to the login
 * page instead. While a check runs, checking_ blocks a second one, and the page may be closed
 * before the answer comes.
 */
#include "features/authentication/views/email_confirmation_screen.h"

#include "backend/backend_error.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/secret.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/authentication/views/auth_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::authentication {

namespace {
constexpr int envelopeSize = 64;
} // namespace

EmailConfirmationScreen::EmailConfirmationScreen(state::ProviderContainer& container, QString email, QWidget* parent)
    : QWidget(parent), container_(container), email_(std::move(email))
{
    setObjectName(QStringLiteral("EmailConfirmationScreen"));
    QVBoxLayout* column = page::makeCard(this, QSize(400, 350), QSize(450, 400));
    QWidget* card = column->parentWidget();

    column->addWidget(page::iconLabel(common::icons::material::email, envelopeSize, common::themecolors::lightBlue, card),
                      0, Qt::AlignHCenter);
    column->addWidget(page::title(QStringLiteral("이메일 확인"), card));
    QLabel* sent = page::greyLine(email_ + QStringLiteral("로\n확인 이메일을 보냈습니다."), card, 15);
    sent->setObjectName(QStringLiteral("confirmationAddress"));
    // Takes away the grey that greyLine set, so that the address line stands out in the default
    // text colour; the 15 pixel font stays.
    sent->setStyleSheet(QString());
    column->addWidget(sent);
    column->addWidget(page::greyLine(QStringLiteral("이메일의 링크를 클릭하여\n계정을 활성화해주세요."), card, 13));

    auto* buttons = new QHBoxLayout();
    auto* confirmedArea = new QWidget(card);
    // The button and the spinner share one grid cell. The spinner is created later and so lies on
    // top, over a button whose text is emptied while it turns.
    auto* stack = new QGridLayout(confirmedArea);
    stack->setContentsMargins(0, 0, 0, 0);
    confirmed_ = new QPushButton(QStringLiteral("확인 완료됨"), confirmedArea);
    confirmed_->setObjectName(QStringLiteral("emailConfirmedButton"));
    confirmed_->setMinimumHeight(40);
    confirmed_->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"
        "QPushButton:disabled { background: %2; }")
                                  .arg(common::palette::authAccent.name(), common::palette::authAccentDisabled.name()));
    spinner_ = new common::CustomLoadingIndicator(20, QColor(Qt::white), confirmedArea);
    spinner_->setObjectName(QStringLiteral("emailConfirmedSpinner"));
    spinner_->hide();
    stack->addWidget(confirmed_, 0, 0);
    stack->addWidget(spinner_, 0, 0, Qt::AlignCenter);
    auto* retry = new QPushButton(QStringLiteral("다시 시도"), card);
    retry->setObjectName(QStringLiteral("emailRetryButton"));
    retry->setMinimumHeight(40);
    retry->setFlat(true);
    retry->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(common::palette::authHint.name()));
    buttons->addWidget(confirmedArea, 1);
    buttons->addWidget(retry, 1);
    column->addLayout(buttons);

    QLabel* spam = page::greyLine(QStringLiteral("이메일이 오지 않았나요? 스팸함도 확인해보세요."), card, 12);
    spam->setStyleSheet(QStringLiteral("color: %1;").arg(common::palette::authFaintHint.name()));
    column->addWidget(spam);

    // The flag is tested besides disabling the button, so one check at a time holds even if a
    // click still arrives.
    connect(confirmed_, &QPushButton::clicked, this, [this] {
        if (!checking_)
            startCheck();
    });
    connect(retry, &QPushButton::clicked, this, [this] { page::popToFirst(this); });
}

// Flag, button and spinner change together here; check must call it with false on each path where
// the screen still exists, or the button stays disabled.
void EmailConfirmationScreen::setChecking(bool checking)
{
    checking_ = checking;
    confirmed_->setEnabled(!checking);
    confirmed_->setText(checking ? QString() : QStringLiteral("확인 완료됨"));
    spinner_->setVisible(checking);
}

// The check runs detached from the click, so it holds the screen through a QPointer and does
// nothing if the screen has gone before it starts.
void EmailConfirmationScreen::startCheck()
{
    async::runDetached([self = QPointer<EmailConfirmationScreen>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->check();
    }, "e-mail confirmation check");
}

// Members may be used freely up to the sign-in's co_await. After it the screen may have been
// destroyed, so until `self` has been tested the code touches locals alone.
QCoro::Task<> EmailConfirmationScreen::check()
{
    QPointer<EmailConfirmationScreen> self(this);
    setChecking(true);
    // The form is a map of variants, and the password may be in it as a Secret or as a plain
    // string. A missing key gives an invalid variant, which matches neither branch and leaves
    // `password` unset.
    const QVariant stored = container_.read(signUpForm).value(signUpKeys::password);
    std::optional<Secret> password;
    if (stored.metaType() == QMetaType::fromType<Secret>())
        password = stored.value<Secret>();
    else if (stored.typeId() == QMetaType::QString)
        password = Secret(stored.toString());
    if (!password || password->isEmpty()) {
        // The button is restored and the message shown before go, since leaving for the login page
        // may take this screen away.
        setChecking(false);
        page::snack(this, QStringLiteral("이메일 확인 후 로그인해주세요."), common::SnackBarColor::blue);
        page::go(this, QStringLiteral("/login"));
        co_return;
    }
    // A copy is moved into the sign-in, so email_ is still there for the next try. The password is
    // likewise read afresh from the form for each check.
    QString email = email_;
    QString message;
    bool confirmed = false;
    try {
        // Held in the coroutine, the shared pointer keeps the repository alive until the sign-in
        // has answered.
        const std::shared_ptr<AuthenticationRepository> repository = container_.read(autRepo);
        const backend::User user = co_await repository->signIn(std::move(email), std::move(*password));
        // A user without an id counts as not confirmed but sets no message, so in that case the
        // button just comes back and no snack bar appears.
        confirmed = !user.id.isEmpty();
        if (confirmed)
            message = QStringLiteral("이메일 확인 완료! 로그인되었습니다.");
    } catch (const backend::BackendError& e) {
        vlog::warn("Confirmation sign-in failed: ", e.code());
        // No answer at all is a network problem, not an unconfirmed address.
        message = e.isNetwork() ? QStringLiteral("네트워크 연결을 확인해주세요.")
                                : QStringLiteral("아직 이메일 확인이 완료되지 않았습니다. 이메일을 확인해주세요.");
    } catch (const std::exception& e) {
        vlog::warn("Confirmation sign-in failed: ", e.what());
        message = QStringLiteral("아직 이메일 확인이 완료되지 않았습니다. 이메일을 확인해주세요.");
    }
    if (!self)
        co_return;
    setChecking(false);
    if (!message.isEmpty())
        page::snack(this, message, confirmed ? common::SnackBarColor::green : common::SnackBarColor::orange);
}

} // namespace vantorel::authentication
