/*
 * Shows one of three things in a single row: a notice, a waiting indicator or a button that opens
 * the donation dialog. Which one is settled in rebuild(), which empties the row and fills it anew
 * from the owner's profile. For another user's template the area watches that profile and rebuilds
 * at each change; otherwise the notice is built once and no profile is read.
 */
#include "features/automation/views/widgets/author_donation_area.h"

#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/donation_dialog.h"
#include "core/state/provider_container.h"
#include "features/automation/views/automation_style.h"
#include "features/users/view_models/user_view_model.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vantorel::automation {

namespace icons = common::icons;

// A missing owner counts as own, so wherever own_ is false ownerId_ holds a value and may be
// dereferenced. A known owner with no viewer id is not own. The comparison uses the member because
// the parameter has been moved from, so ownerId_ must be declared before own_.
AuthorDonationArea::AuthorDonationArea(state::ProviderContainer& container, std::optional<QString> ownerId,
                                       std::optional<QString> viewerId, QWidget* parent)
    : QWidget(parent), container_(container), ownerId_(std::move(ownerId)), own_(!ownerId_ || ownerId_ == viewerId)
{
    setObjectName(QStringLiteral("donationArea"));
    // The layout installs itself on this widget; rebuild() fetches it through layout() and needs
    // it to exist.
    new QHBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    if (!own_)
        container_.watch(users::usersProvider(*ownerId_), this, [this](const auto&) { rebuild(); });
    rebuild();
}

void AuthorDonationArea::rebuild()
{
    QLayout* row = layout();
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here; otherwise old widgets would stay visible as children.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (own_) {
        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("ownDonationNotice"));
        box->setStyleSheet(QStringLiteral("QFrame#ownDonationNotice { background: %1; border-radius: 8px; }")
                               .arg(style::css(style::blue, 0.1)));
        auto* inner = new QHBoxLayout(box);
        inner->setContentsMargins(10, 6, 10, 6);
        auto* icon = new QLabel(box);
        icons::setLabelIcon(icon, icons::material::info, 16, style::blue);
        inner->addWidget(icon);
        auto* text = new QLabel(QStringLiteral("후원기능이 설정되지 않았습니다"), box);
        text->setObjectName(QStringLiteral("noDonation"));
        text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(style::css(style::blue700)));
        inner->addWidget(text);
        row->addWidget(box);
        return;
    }
    const auto profile = container_.read(users::usersProvider(*ownerId_));
    // A failed profile shows the same indicator as one still loading, until a change brings a
    // value without an error.
    if (!profile.hasValue() || profile.hasError()) {
        auto* waiting = new QWidget(this);
        waiting->setObjectName(QStringLiteral("donationLoading"));
        waiting->setFixedSize(70, 30);
        auto* centre = new QHBoxLayout(waiting);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new common::CustomLoadingIndicator(20, std::nullopt, waiting), 0, Qt::AlignCenter);
        row->addWidget(waiting);
        return;
    }
    auto* coffee = new QPushButton(QIcon(QStringLiteral(":/assets/coffee.png")), QStringLiteral("buy me a coffee"), this);
    coffee->setObjectName(QStringLiteral("donationButton"));
    coffee->setFixedSize(185, 35);
    coffee->setCursor(Qt::PointingHandCursor);
    coffee->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 15px; font-size: 13px; }")
                              .arg(style::css(style::blue)));
    const QString owner = *ownerId_;
    connect(coffee, &QPushButton::clicked, this, [this, owner] {
        // Parented to the window, not to this area, so a rebuild does not take an open dialog with
        // it.
        auto* dialog = new common::DonationDialog(container_, owner, {}, window());
        // The profile is filled by position, so the order of these values must match the fields of
        // DonationProfile.
        dialog->follow(users::usersProvider(owner), [](const users::UserProfileModel& p) {
            return common::DonationProfile{p.userName, p.email, p.hasAvatar, p.avatarUrl, p.hasBuyMeACoffee, p.buyMeACoffeeName};
        });
        dialog->open();
    });
    row->addWidget(coffee);
}

} // namespace vantorel::automation
