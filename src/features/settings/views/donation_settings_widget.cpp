/*
 * Edits the donation link of a profile in local state and writes it back on Save. The first loaded
 * profile fills the switch and the account name; from then on the widget's own state leads and
 * later profile changes are ignored. A click on the switch only changes that state, and showState
 * carries it to the controls. Saving checks the name, hands name and flag together to the
 * profile's notifier and reports the outcome in a snack bar.
 */
#include "features/settings/views/donation_settings_widget.h"

#include "common/services/environment.h"
#include "common/services/external_link.h"
#include "common/theme/app_theme.h"
#include "common/widgets/donation_dialog.h"
#include "common/widgets/snack_bar.h"
#include "common/widgets/toggle_switch.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vantorel::settings {

namespace colors = common::themecolors;

namespace {
const QString exampleAccount = QStringLiteral("vantorel");

QString siteAddress(const common::Environment& environment)
{
    QString base = common::DonationDialog::baseUrl(environment);
    // Callers add their own "/" after the address: "host//" becomes "host" here, so the hint reads
    // "host/vantorel" with a single slash.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}
} // namespace

bool DonationSettingsWidget::isValidAccountName(const QString& name)
{
    // all_of is true for an empty range, so emptiness needs its own test. The ranges are ASCII
    // only, unlike QChar::isLetterOrNumber: "my-shop_1" passes, while "a/b", "a b" and Hangul
    // names fail.
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               c == u'-';
    });
}

DonationSettingsWidget::DonationSettingsWidget(state::ProviderContainer& container, QString userId, QWidget* parent)
    : QWidget(parent), container_(container), userId_(std::move(userId))
{
    setObjectName(QStringLiteral("donationSettings"));
    const QString site = siteAddress(container_.read(common::environmentProvider));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Buy Me A Coffee 계정 연결"), this), 1);
    switch_ = new common::ToggleSwitch(this);
    switch_->setObjectName(QStringLiteral("donationSwitch"));
    row->addWidget(switch_);
    column->addLayout(row);

    linkPart_ = new QWidget(this);
    auto* link = new QVBoxLayout(linkPart_);
    link->setContentsMargins(0, 0, 0, 0);
    accountNameController_ = new QLineEdit(linkPart_);
    accountNameController_->setObjectName(QStringLiteral("donationAccountName"));
    link->addWidget(accountNameController_);
    auto* hint = new QLabel(linkPart_);
    hint->setObjectName(QStringLiteral("donationHint"));
    hint->setWordWrap(true);
    const QString grey = colors::grey600.name();
    // The arg call with several values fills all places in one pass, so a "%" sequence inside the
    // address is not taken for a placeholder. The address is escaped because the label renders
    // this text as markup.
    hint->setText(QStringLiteral("<span style='color:%1'>📌 </span><b>계정명만 입력하세요</b>"
                                 "<span style='color:%1'> 예: %2 (%3/%2 의 경우)</span>")
                      .arg(grey, exampleAccount, site.toHtmlEscaped()));
    link->addWidget(hint);
    auto* signUp = new QLabel(linkPart_);
    signUp->setObjectName(QStringLiteral("donationSignUp"));
    signUp->setAlignment(Qt::AlignCenter);
    signUp->setTextFormat(Qt::RichText);
    signUp->setText(QStringLiteral("<b>계정이 없으신가요?</b><span style='color:%1'> 여기에서 새 계정을 만드세요: </span>"
                                   "<a href='%2' style='color:%3'>%2</a>")
                        .arg(grey, site.toHtmlEscaped(), colors::blue.name()));
    // QLabel does not open links by itself unless told to, so the click arrives here. The target
    // is the captured address, not the signal's argument. Exceptions are caught because Qt does
    // not support throwing out of a slot; a failure is only logged.
    connect(signUp, &QLabel::linkActivated, this, [site](const QString&) {
        try {
            common::launchExternalUrl(QUrl(site), site);
        } catch (const std::exception& e) {
            vlog::warn("Could not open the donation site: ", e.what());
        }
    });
    link->addWidget(signUp);
    column->addWidget(linkPart_);

    column->addSpacing(12);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("saveDonation"));
    column->addWidget(save_, 0, Qt::AlignHCenter);

    connect(switch_, &common::ToggleSwitch::clicked, this, [this](bool on) {
        isDonationEnabled_ = on;
        showState();
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        // The task holds a QPointer instead of `this`, so nothing is saved if the widget is
        // already gone when the body runs.
        async::runDetached([self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->saveDonationSettings();
        }, "donation settings save");
    });

    // The watch serves a profile that arrives later, the direct call one that is already loaded.
    // The closing showState is needed for the first case: without a profile
    // initializeDonationSettings returns before it has set the controls.
    container_.watch(users::usersProvider(userId_), this, [this](const auto&) { initializeDonationSettings(); });
    initializeDonationSettings();
    showState();
}

void DonationSettingsWidget::initializeDonationSettings()
{
    // Runs to the end once. Taking over every profile change would overwrite a name the user is
    // typing or a switch not yet saved.
    if (initialized_)
        return;
    const state::AsyncValue<users::UserProfileModel> value = container_.read(users::usersProvider(userId_));
    const users::UserProfileModel* profile = value.valueOrNull();
    if (!profile)
        return;
    initialized_ = true;
    isDonationEnabled_ = profile->hasBuyMeACoffee;
    accountNameController_->setText(profile->buyMeACoffeeName.value_or(QString()));
    showState();
}

void DonationSettingsWidget::showState()
{
    switch_->setChecked(isDonationEnabled_);
    linkPart_->setVisible(isDonationEnabled_);
}

QCoro::Task<> DonationSettingsWidget::saveDonationSettings()
{
    // The Save button stays enabled during a save, so a second click while the first is suspended
    // ends here.
    if (saving_)
        co_return;
    const QString name = accountNameController_->text().trimmed();
    // The name matters only while the link is on. Switched off, even an empty or malformed name
    // does not block the save, since it is not stored.
    if (isDonationEnabled_ && name.isEmpty()) {
        common::showSnackBar(this, QStringLiteral("Buy Me A Coffee 계정명을 입력해주세요."));
        co_return;
    }
    if (isDonationEnabled_ && !isValidAccountName(name)) {
        common::showSnackBar(this, QStringLiteral("계정명에는 영문, 숫자, _, - 만 사용할 수 있습니다."));
        co_return;
    }
    if (!container_.read(users::usersProvider(userId_)).valueOrNull())
        co_return;

    // The coroutine's frame can outlive the widget, and only this pointer shows that after the
    // await. Name and flag are taken before it, so later edits are not part of this save.
    QPointer<DonationSettingsWidget> self(this);
    const bool enabled = isDonationEnabled_;
    saving_ = true;
    std::exception_ptr failure;
    try {
        // A named value: a conditional's temporary in a co_await expression is destroyed twice by GCC 12.
        std::optional<QString> stored;
        // Stays empty when the link is off, so "off" is passed on without a name, whatever the
        // field still shows.
        if (enabled)
            stored = name;
        co_await container_.notifier(users::usersProvider(userId_)).updateDonationSettings(std::move(stored), enabled);
    } catch (...) {
        // Kept rather than reported here, because the message needs the widget and its survival is
        // checked only below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared after success and failure alike; otherwise one failed save would block each later
    // attempt.
    saving_ = false;
    if (failure)
        common::showSnackBar(this, QStringLiteral("후원 설정 저장 중 오류가 발생했습니다: ") + errorText(failure),
                             common::SnackBarColor::red);
    else
        common::showSnackBar(this, QStringLiteral("후원 설정이 저장되었습니다."));
}

} // namespace vantorel::settings
