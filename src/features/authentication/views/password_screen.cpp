/*
 * Builds the password step of signing up and runs the registration. Typing updates password_ and
 * calls refresh(), which derives the rule icon and the button's look from password_ and busy_. A
 * tap leads through startSubmit() to submit(), which adds the password to the sign-up form held by
 * the container, awaits the sign-up view model and then either opens the confirmation page or
 * calls setError(). One animation drives the heights of both the error box and the card, so a
 * height set elsewhere would be overwritten by the next movement.
 */
#include "features/authentication/views/password_screen.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/secret.h"
#include "core/state/provider_container.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/authentication/view_models/sign_up_view_model.h"
#include "features/authentication/views/auth_page.h"
#include "features/authentication/views/email_confirmation_screen.h"
#include "features/authentication/views/form_button.h"
#include "features/authentication/views/sign_up_rules.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantorel::authentication {

namespace {
namespace icons = common::icons;
constexpr int ruleIconSize = 20;
constexpr int errorIconSize = 20;
const QColor eyeColor = common::themecolors::grey600;
const QColor ruleHolds = common::themecolors::green;
const QColor ruleFails = common::themecolors::grey;
const QColor errorRed = common::themecolors::red;

QIcon eyeIcon(bool hidden)
{
    // An open eye while the characters are hidden, a crossed-out one while they show.
    return icons::icon(hidden ? icons::material::visibility : icons::material::visibilityOff, eyeColor);
}
} // namespace

PasswordScreen::PasswordScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), grow_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("PasswordScreen"));
    QVBoxLayout* column = page::makeCard(this, QSize(350, 320), QSize(400, 320));
    QWidget* card = column->parentWidget();
    // makeCard() hands back the card's layout; the frame is its parent and is kept because the
    // animation changes its height.
    card_ = qobject_cast<QFrame*>(card);

    auto* header = new QHBoxLayout();
    QPushButton* back = page::backArrow(QStringLiteral("passwordBack"), card);
    header->addWidget(back);
    header->addWidget(page::title(QStringLiteral("Password"), card), 1);
    // A gap as wide as the arrow on the other side keeps the title's area in the middle of the
    // row.
    header->addSpacing(back->sizeHint().width());
    column->addLayout(header);

    field_ = page::field(QStringLiteral("passwordField"), QStringLiteral("Password"), card, true);
    eye_ = page::trailingButton(field_, QStringLiteral("passwordVisibility"));
    // hidden_ starts as true, so the first icon is the one for hidden characters.
    eye_->setIcon(eyeIcon(true));
    column->addWidget(field_, 0, Qt::AlignHCenter);

    auto* must = new QLabel(QStringLiteral("         Your password must have :"), card);
    QFont bold = must->font();
    bold.setBold(true);
    must->setFont(bold);
    column->addWidget(must);
    auto* ruleRow = new QHBoxLayout();
    ruleIcon_ = new QLabel(card);
    ruleIcon_->setObjectName(QStringLiteral("passwordRuleIcon"));
    ruleIcon_->setFixedSize(ruleIconSize, ruleIconSize);
    ruleRow->addSpacing(40);
    ruleRow->addWidget(ruleIcon_);
    ruleRow->addWidget(new QLabel(QStringLiteral("8 to 20 Characters"), card), 1);
    column->addLayout(ruleRow);

    next_ = new FormButton(card);
    next_->setObjectName(QStringLiteral("passwordNext"));
    next_->busyIndicator()->setObjectName(QStringLiteral("passwordSpinner"));
    column->addWidget(next_, 0, Qt::AlignHCenter);

    errorBox_ = new QFrame(card);
    errorBox_->setObjectName(QStringLiteral("passwordErrorBox"));
    // The object name in the selector keeps this background and border off the labels inside,
    // since QLabel is a QFrame too.
    errorBox_->setStyleSheet(QStringLiteral(
        "QFrame#passwordErrorBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(common::palette::authErrorBox.name(), errorRed.name()));
    errorBox_->setMinimumWidth(250);
    errorBox_->setMaximumWidth(300);
    // At height zero the empty box takes no room until setError() opens it.
    errorBox_->setFixedHeight(0);
    auto* errorRow = new QHBoxLayout(errorBox_);
    errorRow->setContentsMargins(8, 4, 8, 4);
    QLabel* icon = page::iconLabel(icons::material::errorOutline, errorIconSize, errorRed, errorBox_);
    icon->setStyleSheet(QStringLiteral("border: none;"));
    errorText_ = new QLabel(errorBox_);
    errorText_->setObjectName(QStringLiteral("passwordErrorText"));
    errorText_->setWordWrap(true);
    errorText_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; border: none;").arg(errorRed.name()));
    errorRow->addWidget(icon);
    errorRow->addWidget(errorText_, 1);
    column->addWidget(errorBox_, 0, Qt::AlignHCenter);

    // The error box and the card grow together (0 → 50 and 320 → 360) over 300 ms.
    grow_->setDuration(300);
    grow_->setEasingCurve(QEasingCurve::InOutCubic);
    // The value runs from 0 to 1 to open and from 1 to 0 to close; at 0.5 the box is 25 and the
    // card 340 pixels high.
    connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        errorBox_->setFixedHeight(int(50 * t));
        card_->setFixedHeight(320 + int(40 * t));
    });

    connect(back, &QPushButton::clicked, this, [this] { page::pop(this); });
    connect(eye_, &QPushButton::clicked, this, [this] {
        hidden_ = !hidden_;
        field_->setEchoMode(hidden_ ? QLineEdit::Password : QLineEdit::Normal);
        eye_->setIcon(eyeIcon(hidden_));
    });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        password_ = text;
        refresh();
    });
    // A tap during a running registration is dropped here, so this does not depend on how the
    // button looks.
    connect(next_, &FormButton::tapped, this, [this] {
        if (!busy_)
            startSubmit();
    });
    card_->setFixedHeight(320);
    // Brings the icon and the button in line with the still empty password.
    refresh();
}

void PasswordScreen::refresh()
{
    const bool valid = signup::isValidPassword(password_);
    icons::setLabelIcon(ruleIcon_, icons::material::checkCircle, ruleIconSize, valid ? ruleHolds : ruleFails);
    ruleIcon_->setProperty("ruleHolds", valid);
    next_->setDisabledLook(!valid || busy_);
    next_->setBusy(busy_);
}

// An empty message closes the box and any other opens it. The animation runs only on a change
// between the two, so replacing one message by another swaps the text without movement.
void PasswordScreen::setError(const QString& message)
{
    const bool wasShown = !errorMessage_.isEmpty();
    errorMessage_ = message;
    errorText_->setText(message);
    const bool shown = !message.isEmpty();
    if (wasShown == shown)
        return;
    // A movement may still be running in the other direction; it is stopped before its range is
    // replaced.
    grow_->stop();
    grow_->setStartValue(shown ? 0.0 : 1.0);
    grow_->setEndValue(shown ? 1.0 : 0.0);
    grow_->start();
}

void PasswordScreen::startSubmit()
{
    // The page may be gone by the time the coroutine body runs, hence the guarded pointer instead
    // of a plain one.
    async::runDetached([self = QPointer<PasswordScreen>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->submit();
    }, "sign-up");
}

QCoro::Task<> PasswordScreen::submit()
{
    // The rule is checked again because the tap handler looks only at busy_, not at the password.
    if (!signup::isValidPassword(password_))
        co_return;
    // Set before the await, so that the tap handler turns away further taps until the outcome is
    // known.
    busy_ = true;
    setError(QString());
    refresh();
    state::ProviderContainer& container = container_;
    QVariantMap form = container.read(signUpForm);
    // Without both entries nothing is sent, and busy_ is reset so the button can be used again. If
    // both are missing, the message about the e-mail address is shown.
    if (!form.contains(signUpKeys::email) || !form.contains(signUpKeys::name)) {
        busy_ = false;
        refresh();
        setError(!form.contains(signUpKeys::email) ? QStringLiteral("이메일 정보가 누락되었습니다.")
                                                    : QStringLiteral("사용자명 정보가 누락되었습니다."));
        co_return;
    }
    // signUp() receives no arguments, so the password goes into the shared form before the call.
    form.insert(signUpKeys::password, QVariant::fromValue(Secret(password_)));
    container.setState(signUpForm, form);

    QPointer<PasswordScreen> self(this);
    // The registration goes on when the page is left; its outcome is then not shown.
    SignUpViewModel& model = container.notifier(signUpProvider);
    // The model is held only by reference above; this shared pointer keeps it alive across the
    // await, also when the page is gone.
    const auto keep = model.shared_from_this();
    co_await model.signUp();
    if (!self)
        co_return;
    busy_ = false;
    refresh();
    // A failure is read from the model's state here, not caught as an exception.
    if (const Error* failure = model.state().error()) {
        // The text with the backend's code serves to choose the message and goes to the log; the
        // user sees only the chosen message.
        const QString text = signup::errorText(*failure);
        setError(signup::signUpErrorMessage(text));
        vlog::warn("Password Screen Sign Up Error: ", text);
        co_return;
    }
    // The address is read from the container again after the await; if the entry is no longer
    // there, it comes out empty.
    const QString email = container.read(signUpForm).value(signUpKeys::email).toString();
    page::push(this, new EmailConfirmationScreen(container, email));
}

} // namespace vantorel::authentication
