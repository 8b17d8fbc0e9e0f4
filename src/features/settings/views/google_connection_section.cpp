/*
 * Shows the state of the Google link as one of four stacked pages: blank without a user, loading,
 * error, or the row with the switch. followUser keeps a watch on the profile of whoever is signed
 * in, and showState picks the page from that profile. A click starts a detached coroutine that
 * goes through the calendar service and the profile's notifier; the changed profile then comes
 * back through the watch and moves the switch. connecting_ lets one such operation run at a time.
 */
#include "features/settings/views/google_connection_section.h"

#include "common/services/signed_in_user.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/toggle_switch.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/state/provider_container.h"
#include "features/settings/service/google_calendar_service.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vantorel::settings {

namespace colors = common::themecolors;

GoogleConnectionSection::GoogleConnectionSection(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container)
{
    setObjectName(QStringLiteral("googleConnection"));
    stack_ = new QStackedLayout(this);
    blank_ = new QWidget(this);
    stack_->addWidget(blank_);
    loading_ = new common::CustomLoadingIndicator(24, std::nullopt, this);
    stack_->addWidget(loading_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("googleError"));
    error_->setWordWrap(true);
    stack_->addWidget(error_);

    row_ = new QWidget(this);
    auto* line = new QHBoxLayout(row_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* brand = new QLabel(row_);
    common::icons::setLabelIcon(brand, common::icons::material::calendarMonth, 24, colors::blue);
    line->addWidget(brand);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(QStringLiteral("Google Calendar"), row_));
    subtitle_ = new QLabel(row_);
    subtitle_->setObjectName(QStringLiteral("googleStatus"));
    texts->addWidget(subtitle_);
    line->addLayout(texts, 1);
    cancel_ = new QPushButton(QStringLiteral("취소"), row_);
    cancel_->setObjectName(QStringLiteral("googleCancel"));
    cancel_->hide();
    line->addWidget(cancel_);
    switch_ = new common::ToggleSwitch(row_);
    switch_->setObjectName(QStringLiteral("googleSwitch"));
    line->addWidget(switch_);
    stack_->addWidget(row_);

    connect(switch_, &common::ToggleSwitch::clicked, this, [this](bool on) {
        // The switch follows the profile, not the click.
        showState();
        // The wanted position travels as the captured `on`, because showState has just set the
        // switch back to the profile's flag.
        async::runDetached([self = QPointer(this), on]() -> QCoro::Task<> {
            if (!self)
                co_return;
            if (on)
                co_await self->handleGoogleConnection();
            else
                co_await self->handleGoogleDisconnection();
        }, "google connection");
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        // service_ stays empty until the first attempt to connect, so there may be nothing to
        // cancel.
        if (service_)
            service_->cancelSignIn();
    });

    const auto signedIn = [this](const QString&) { followUser(); };
    container_.watch(common::signedInUserIdProvider, this, signedIn);
    followUser();
}

void GoogleConnectionSection::followUser()
{
    const QString id = container_.read(common::signedInUserIdProvider);
    // The same user with a watch in place needs only a redraw; going on would replace the
    // subscription for nothing. Without a user there is no watch to expect, hence the test for an
    // empty id.
    if (id == userId_ && (profileWatch_ || id.isEmpty())) {
        showState();
        return;
    }
    userId_ = id;
    // This object serves only as the context of the profile watch, so that one user's subscription
    // can be dropped while the section lives on. Deleting null, as on the first call, does
    // nothing.
    delete profileWatch_;
    profileWatch_ = nullptr;
    if (!id.isEmpty()) {
        profileWatch_ = new QObject(this);
        container_.watch(users::usersProvider(id), profileWatch_, [this](const auto&) { showState(); });
    }
    showState();
}

void GoogleConnectionSection::showState()
{
    if (userId_.isEmpty()) {
        stack_->setCurrentWidget(blank_);
        return;
    }
    const state::AsyncValue<users::UserProfileModel> value = container_.read(users::usersProvider(userId_));
    const users::UserProfileModel* profile = value.valueOrNull();
    // An error gets its page only when there is no profile to show. If a value is still at hand
    // beside the error, the row stays.
    if (!profile && value.hasError()) {
        error_->setText(QStringLiteral("Error: ") + value.error()->message());
        stack_->setCurrentWidget(error_);
        return;
    }
    if (!profile) {
        stack_->setCurrentWidget(loading_);
        return;
    }
    const bool enabled = profile->hasGoogleCalendarEnabled;
    subtitle_->setText(enabled ? QStringLiteral("연동됨") : QStringLiteral("연동되지 않음"));
    subtitle_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg((enabled ? colors::green : colors::grey).name()));
    switch_->setChecked(enabled);
    switch_->setEnabled(!connecting_);
    // connecting_ is also set during a disconnection and while the profile is being written, so
    // the service is asked whether a sign-in is really under way.
    cancel_->setVisible(connecting_ && service_ && service_->isSigningIn());
    stack_->setCurrentWidget(row_);
}

// Each change of connecting_ goes through here, so the switch and the cancel button are redrawn
// with it.
void GoogleConnectionSection::setConnecting(bool connecting)
{
    connecting_ = connecting;
    showState();
}

QCoro::Task<> GoogleConnectionSection::handleGoogleConnection()
{
    if (connecting_)
        co_return;
    QPointer<GoogleConnectionSection> self(this);
    setConnecting(true);
    // A sign-in can wait for minutes and userId_ follows the signed-in user meanwhile. The copy
    // makes the result go to the profile of the user who started it.
    const QString userId = userId_;
    std::exception_ptr failure;
    // Three outcomes: empty when the sign-in gave no answer (no user, or an exception), false when
    // it was refused, timed out or cancelled, true when connected.
    std::optional<bool> signedIn;
    try {
        if (!userId.isEmpty()) {
            service_ = container_.read(googleCalendarServiceProvider);
            // A QCoro task starts running at the call, up to its first suspension, and not at the
            // co_await. Keeping it in a variable leaves a moment between the two to redraw with
            // the cancel button.
            QCoro::Task<bool> signIn = service_->signInWithGoogle();
            // The listener waits for the browser now: the user may give up.
            showState();
            signedIn = co_await std::move(signIn);
            if (*signedIn) {
                std::optional<Secret> token = co_await service_->getRefreshToken();
                co_await container_.notifier(users::usersProvider(userId)).updateGoogleCalendarStatus(true, std::move(token));
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A cancelled sign-in gets the same message as a failed one, since both return false. Without
    // a user neither `failure` nor `signedIn` is set and nothing is said.
    if (failure)
        common::showSnackBar(this, QStringLiteral("오류가 발생했습니다: ") + errorText(failure), common::SnackBarColor::red);
    else if (signedIn && *signedIn)
        common::showSnackBar(this, QStringLiteral("Google Calendar 연동이 완료되었습니다."));
    else if (signedIn)
        common::showSnackBar(this, QStringLiteral("Google Calendar 연동에 실패했습니다."));
    // Comes last on each outcome: it makes the switch usable again and redraws it from the
    // profile, so after a failed attempt it still shows the old flag.
    setConnecting(false);
}

QCoro::Task<> GoogleConnectionSection::handleGoogleDisconnection()
{
    // Shares connecting_ with handleGoogleConnection, so connecting and disconnecting exclude each
    // other.
    if (connecting_)
        co_return;
    QPointer<GoogleConnectionSection> self(this);
    setConnecting(true);
    const QString userId = userId_;
    std::exception_ptr failure;
    // Set only after both the profile write and signOut have finished. Without a user it stays
    // false, and no success is announced.
    bool done = false;
    try {
        if (!userId.isEmpty()) {
            // The profile first: when its write fails the local tokens stay.
            co_await container_.notifier(users::usersProvider(userId)).updateGoogleCalendarStatus(false, std::nullopt);
            std::shared_ptr<GoogleCalendarService> service = container_.read(googleCalendarServiceProvider);
            co_await service->signOut();
            done = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        common::showSnackBar(this, QStringLiteral("오류가 발생했습니다: ") + errorText(failure), common::SnackBarColor::red);
    else if (done)
        common::showSnackBar(this, QStringLiteral("Google Calendar 연동이 해제되었습니다."));
    setConnecting(false);
}

} // namespace vantorel::settings
