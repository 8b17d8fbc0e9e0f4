/*
 * Lets the user set a new password after opening a recovery link. The first show event schedules
 * takeLink(), which pulls the code out of the stored link and has exchange() trade it for a
 * session; the form then runs through startSubmit(), validate() and submit(). A failed exchange, a
 * successful change and the cancel button all end in leave(). Both coroutines can outlive the
 * page, so they test a guarded pointer after waiting and before they touch it.
 */
#include "features/authentication/views/reset_password_screen.h"

#include "common/services/url_state_provider.h"
#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/log.h"
#include "core/secret.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/authentication/views/auth_page.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vantorel::authentication {

namespace {
constexpr int minimumCardWidth = 300; // the 250 wide fields and the card's inner spacing
} // namespace

ResetPasswordScreen::ResetPasswordScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("ResetPasswordScreen"));
    // The limits are left open here because resizeEvent() sizes the card along with the window.
    QVBoxLayout* column = page::makeCard(this, QSize(0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    card_ = qobject_cast<QFrame*>(column->parentWidget());

    column->addStretch();
    column->addWidget(page::title(QStringLiteral("비밀번호 재설정"), card_));
    column->addSpacing(8);
    password_ = page::field(QStringLiteral("newPasswordField"), QStringLiteral("새 비밀번호"), card_, true);
    passwordError_ = page::fieldError(QStringLiteral("newPasswordError"), card_);
    confirmation_ = page::field(QStringLiteral("confirmPasswordField"), QStringLiteral("비밀번호 확인"), card_, true);
    confirmationError_ = page::fieldError(QStringLiteral("confirmPasswordError"), card_);
    column->addWidget(password_, 0, Qt::AlignHCenter);
    column->addWidget(passwordError_, 0, Qt::AlignHCenter);
    column->addWidget(confirmation_, 0, Qt::AlignHCenter);
    column->addWidget(confirmationError_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto* change = new QPushButton(QStringLiteral("비밀번호 변경"), card_);
    change->setObjectName(QStringLiteral("changePasswordButton"));
    change->setMinimumHeight(40);
    change->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; }")
                              .arg(common::palette::authAccent.name()));
    change->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(change);
    auto* cancel = new QPushButton(QStringLiteral("취소"), card_);
    cancel->setObjectName(QStringLiteral("resetPasswordCancel"));
    cancel->setFlat(true);
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(common::palette::authHint.name()));
    column->addWidget(cancel, 0, Qt::AlignHCenter);
    column->addStretch();

    connect(password_, &QLineEdit::returnPressed, confirmation_, [this] { confirmation_->setFocus(); });
    connect(confirmation_, &QLineEdit::returnPressed, this, &ResetPasswordScreen::startSubmit);
    connect(change, &QPushButton::clicked, this, &ResetPasswordScreen::startSubmit);
    connect(cancel, &QPushButton::clicked, this, &ResetPasswordScreen::leave);
}

void ResetPasswordScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page can be shown more than once, but the link is to be taken once. The flag is set
    // before the timer fires, so a second show event in between schedules nothing.
    if (!linkTaken_) {
        linkTaken_ = true;
        // After the router has finished showing this page: leaving it on a
        // failed exchange is a navigation of its own.
        QTimer::singleShot(0, this, &ResetPasswordScreen::takeLink);
    }
}

void ResetPasswordScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // 30 % of the window wide, but never narrower than its fields (a
    // 600 pixel window would cut them), between 40 % and all of it high.
    card_->setFixedWidth(qMax(minimumCardWidth, int(width() * 0.3)));
    // In a window of 2000 by 800 the card is 600 wide and 320 to 800 high, and the button is 450
    // wide. In one 600 wide, 30 % would be 180, so the minimum of 300 applies and the button gets
    // 225.
    card_->setMinimumHeight(int(height() * 0.4));
    card_->setMaximumHeight(height());
    for (QPushButton* button : card_->findChildren<QPushButton*>(QStringLiteral("changePasswordButton")))
        button->setFixedWidth(int(card_->width() * 0.75));
}

// Does nothing unless a link is stored, its path contains "reset-password" and its query has a
// code. With the path "/reset-password" and the query "code=abc", exchange() receives "abc".
void ResetPasswordScreen::takeLink()
{
    const std::optional<QString> link = container_.read(common::urlStateProvider);
    if (!link)
        return;
    const QUrl url(*link);
    if (!url.path().contains(QStringLiteral("reset-password")))
        return;
    const QString code = QUrlQuery(url).queryItemValue(QStringLiteral("code"));
    // Without a code the session came with a recovery event already.
    if (code.isEmpty())
        return;
    // The lambda holds its own copy of the code, because the local string ends with this function.
    async::runDetached([self = QPointer<ResetPasswordScreen>(this), code]() -> QCoro::Task<> {
        if (self)
            co_await self->exchange(code);
    }, "reset link");
}

// On success the page simply stays, ready for the new password, and the link remains stored until
// leave(). Only an Error is handled here; other exceptions pass on to the caller.
QCoro::Task<> ResetPasswordScreen::exchange(QString code)
{
    QPointer<ResetPasswordScreen> self(this);
    try {
        // The local shared pointer keeps the repository alive until the await has finished.
        const std::shared_ptr<AuthenticationRepository> repository = container_.read(autRepo);
        co_await repository->exchangeCode(Secret(code));
    } catch (const Error& e) {
        // Logged before the page is tested, so the failure is recorded even when the page is gone.
        vlog::warn("Reset link exchange failed: ", e.code());
        if (!self)
            co_return;
        // An unusable link would keep this page forced: drop it and go to logging in.
        page::snack(this, QStringLiteral("Error: ") + e.message());
        leave();
    }
}

// Both fields are checked on each call, so each message is set or cleared to match the current
// input. Two empty fields give only the first message, since they match; "abc" in both gives only
// the length message.
bool ResetPasswordScreen::validate()
{
    const QString password = password_->text();
    QString error;
    if (password.isEmpty())
        error = QStringLiteral("새 비밀번호를 입력해주세요");
    else if (password.size() < 6)
        error = QStringLiteral("비밀번호는 6자 이상이어야 합니다");
    page::setFieldError(passwordError_, error);
    const bool matches = confirmation_->text() == password;
    page::setFieldError(confirmationError_, matches ? QString() : QStringLiteral("비밀번호가 일치하지 않습니다"));
    return error.isEmpty() && matches;
}

void ResetPasswordScreen::startSubmit()
{
    async::runDetached([self = QPointer<ResetPasswordScreen>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->submit();
    }, "password change");
}

QCoro::Task<> ResetPasswordScreen::submit()
{
    if (!validate())
        co_return;
    QPointer<ResetPasswordScreen> self(this);
    const std::shared_ptr<AuthenticationRepository> repository = container_.read(autRepo);
    try {
        // No await lies between validate() and this read, so the text sent is the text that was
        // checked.
        co_await repository->updatePassword(Secret(password_->text()));
    } catch (const Error& e) {
        // The link stays pending, so the page stays; "취소" leaves it.
        if (self)
            page::snack(this, QStringLiteral("오류가 발생했습니다: ") + e.message());
        co_return;
    }
    // The password has been changed by now even if the page was closed; only the message and the
    // navigation are left out.
    if (!self)
        co_return;
    page::snack(this, QStringLiteral("비밀번호가 성공적으로 변경되었습니다."));
    leave();
}

// The stored link is cleared before navigating: while it is pending this page is forced, and
// "/login" would not stay open.
void ResetPasswordScreen::leave()
{
    container_.setState(common::urlStateProvider, std::optional<QString>());
    page::go(this, QStringLiteral("/login"));
}

} // namespace vantorel::authentication
