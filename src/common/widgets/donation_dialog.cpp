/*
 * Builds the donation dialog's body for the state the author's profile is in, and the address of
 * the donation page. The constructor limits the card's size and shows the loading state; a later
 * showProfile call replaces the body with an error, a spinner or the profile card. The card offers
 * the page button when donationUrl yields an address and a notice otherwise, and adds the manage
 * button for the author. Those two buttons accept the dialog, while the error's button rejects it.
 */
#include "common/widgets/donation_dialog.h"

#include "common/services/environment.h"
#include "common/services/signed_in_user.h"
#include "common/services/url_launcher_service.h"
#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/user_avatar.h"
#include "core/log.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vantorel::common {

namespace colors = themecolors;

namespace {

const QString kDefaultBase = QStringLiteral("https://www.buymeacoffee.com/");
constexpr int kRadius = 20;
constexpr double kWidthShare = 0.3;

QLabel* text(const QString& value, const QString& style, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(value, parent);
    label->setObjectName(name);
    label->setStyleSheet(style);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString DonationDialog::baseUrl(const Environment& environment)
{
    // An unset value takes the default here; one that is blank after trimming takes it just below.
    QString base = environment.value(QStringLiteral("DONATION_BASE_URL")).value_or(kDefaultBase).trimmed();
    if (base.isEmpty())
        base = kDefaultBase;
    // The page name is appended directly, so the slash must be there: a base ending in "tips"
    // becomes "tips/".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

std::optional<QString> DonationDialog::donationUrl(const DonationProfile& profile, const Environment& environment)
{
    // An empty name, or one with a slash, dot or space in it, gets no address. The optional is
    // tested before it is dereferenced, so the order of the conditions matters.
    static const QRegularExpression pageName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!profile.hasDonation || !profile.donationPageName || !pageName.match(*profile.donationPageName).hasMatch())
        return std::nullopt;
    return baseUrl(environment) + QString::fromLatin1(QUrl::toPercentEncoding(*profile.donationPageName));
}

DonationDialog::DonationDialog(state::ProviderContainer& container, QString creatorId,
                               std::function<void()> onManageDonation, QWidget* parent)
    : AppDialog(parent), container_(container), creatorId_(std::move(creatorId)),
      onManageDonation_(std::move(onManageDonation))
{
    setObjectName(QStringLiteral("DonationDialog"));
    setCornerRadius(kRadius);
    const QSize window = windowSize();
    // The width is 30% of the window but at least 280: a window 1200 wide allows 360, while one
    // 800 wide would give 240 and gets 280.
    setCardMaximumSize({std::max(280, int(window.width() * kWidthShare)), window.height()});
    showProfile(state::AsyncValue<DonationProfile>::loading());
}

void DonationDialog::showProfile(const state::AsyncValue<DonationProfile>& value)
{
    // Tested first, so an error is shown even when the value also reports loading or holds data.
    if (value.hasError()) {
        // The card outlives its bodies, so each state sets the card's style again: white here,
        // transparent behind the spinner, dark grey for the profile.
        card()->setStyleSheet(QStringLiteral("QFrame#appDialogCard { background: white; border-radius: %1px; }").arg(kRadius));
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        auto* icon = new QLabel(box);
        icons::setLabelIcon(icon, icons::material::error, 50, colors::red);
        column->addWidget(icon, 0, Qt::AlignCenter);
        column->addWidget(text(QStringLiteral("사용자 정보를 불러오는 데 실패했습니다: ") + value.error()->message(), {}, box,
                               QStringLiteral("donationError")));
        auto* close = new QPushButton(QStringLiteral("닫기"), box);
        close->setObjectName(QStringLiteral("donationClose"));
        connect(close, &QPushButton::clicked, this, &QDialog::reject);
        column->addWidget(close, 0, Qt::AlignCenter);
        setBody(box);
        fitToContent();
        return;
    }
    // A value with neither an error nor data counts as loading, so value() is reached further down
    // only when there is something to read.
    if (value.isLoading() || !value.hasValue()) {
        card()->setStyleSheet(QStringLiteral("QFrame#appDialogCard { background: transparent; }"));
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->addWidget(new CustomLoadingIndicator(24, std::nullopt, box), 0, Qt::AlignCenter);
        setBody(box);
        return;
    }
    card()->setStyleSheet(QStringLiteral("QFrame#appDialogCard { background: %1; border-radius: %2px; }"
                                         "QLabel { background: transparent; }")
                              .arg(colors::grey800.name())
                              .arg(kRadius));
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(profileCard(value.value()));
    // Tall enough for the wrapped texts at the card's width; scrolling beyond the window.
    QWidget* content = scroll->widget();
    // Wrapped labels grow taller as they get narrower, so the height is asked for at the width
    // left inside the padding on both sides. Measuring at the full card width could count too few
    // lines.
    const int width = card()->maximumWidth() - 2 * defaultPadding;
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    // Adds 16 pixels of slack but stays 120 below the window's height: in a window 800 high,
    // content wanting 500 gets 516, and content wanting 900 gets 680 and scrolls.
    scroll->setMinimumHeight(std::min(wanted + 16, windowSize().height() - 120));
    setBody(scroll);
    fitToContent();
}

// Fills a box without a parent from top to bottom; the caller puts it into the scroll area, which
// owns it from then on.
QWidget* DonationDialog::profileCard(const DonationProfile& profile)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setSpacing(14);
    column->addWidget(text(QStringLiteral("다음 작성자에게 후원합니다"),
                           QStringLiteral("color: %1; font-size: 14px;").arg(colors::grey.name()), box));
    column->addWidget(personAvatar(160, avatarPicture(profile.avatarUrl, profile.hasAvatar), box), 0, Qt::AlignCenter);
    column->addWidget(text(profile.userName, QStringLiteral("color: white; font-size: 18px; font-weight: bold;"), box,
                           QStringLiteral("donationName")));
    column->addWidget(text(profile.email, QStringLiteral("color: white; font-size: 14px;"), box));

    const std::optional<QString> url = donationUrl(profile, container_.read(environmentProvider));
    if (url) {
        auto* button = new QPushButton(box);
        button->setObjectName(QStringLiteral("donationButton"));
        button->setFixedSize(200, 50);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 8px; }").arg(palette::donationButton.name()));
        // The button has no text of its own: the picture and the label lie on it in a layout.
        // Plain labels leave mouse presses to their parent, so a click on them still reaches the
        // button.
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(16, 0, 16, 0);
        auto* cup = new QLabel(button);
        cup->setPixmap(QPixmap(QStringLiteral(":/assets/coffee.png"))
                           .scaled(30, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        cup->setFixedSize(30, 30);
        row->addWidget(cup);
        // Equal stretches on both sides centre the label in the space to the right of the cup.
        row->addStretch(1);
        auto* label = new QLabel(QStringLiteral("Buy me a Coffee"), button);
        label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
        row->addWidget(label);
        row->addStretch(1);
        // Copied into the handler, since the local url is gone by the time of a click.
        const QString address = *url;
        connect(button, &QPushButton::clicked, this, [this, address] {
            // The dialog closes whether or not the page could be opened; a failure just leaves a
            // warning in the log.
            if (!UrlLauncherService::launch(address, nullptr))
                vlog::warn("Could not open the donation page");
            accept();
        });
        column->addWidget(button, 0, Qt::AlignCenter);
    } else {
        auto* none = new QFrame(box);
        none->setObjectName(QStringLiteral("donationNone"));
        none->setStyleSheet(QStringLiteral("#donationNone { background: %1; border-radius: 8px; }").arg(colors::grey700.name()));
        none->setMinimumWidth(int(windowSize().width() * kWidthShare) - 60);
        auto* row = new QHBoxLayout(none);
        auto* info = new QLabel(none);
        icons::setLabelIcon(info, icons::material::info, 20, Qt::white);
        row->addWidget(info);
        row->addWidget(text(QStringLiteral("아직 후원 방법이 등록되지 않았습니다."), QStringLiteral("color: white;"), none), 1);
        column->addWidget(none, 0, Qt::AlignCenter);
    }
    column->addWidget(text(QStringLiteral("📌 후원은 외부 금융 플랫폼을 통한 송금으로 이루어지며, 본 플랫폼은 후원 과정에 직접 관여하거나 "
                                          "대금을 수령하지 않습니다."),
                           QStringLiteral("color: %1; font-size: 13px;").arg(colors::grey.name()), box));

    const QString reader = container_.read(signedInUserIdProvider);
    // The empty test keeps a missing reader id from matching an empty creatorId_, which would show
    // the manage button to someone who is not signed in.
    if (!reader.isEmpty() && reader == creatorId_) {
        auto* manage = new QPushButton(QStringLiteral("후원기능 관리하기"), box);
        manage->setObjectName(QStringLiteral("donationManage"));
        manage->setFixedWidth(200);
        manage->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 14px; font-weight: bold; }")
                                  .arg(colors::lightBlue.name()));
        // The callback is copied before accept(), because closing may destroy the dialog and its
        // members. It then runs on a later turn of the event loop, after this click has been
        // handled, so what it opens does not start inside the closing dialog's handler. An empty
        // callback is skipped.
        connect(manage, &QPushButton::clicked, this, [this] {
            const std::function<void()> then = onManageDonation_;
            accept();
            if (then)
                QTimer::singleShot(0, then);
        });
        column->addWidget(manage, 0, Qt::AlignCenter);
    }
    return box;
}

} // namespace vantorel::common
