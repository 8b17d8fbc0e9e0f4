#pragma once

#include "common/widgets/donation_dialog.h"
#include "features/users/models/user_profile_model.h"

#include <QString>
#include <functional>

class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

// What the donation dialog shows of a profile.
common::DonationProfile donationProfileOf(const users::UserProfileModel& profile);

// The donation dialog for the author `creatorId`, showing the author's profile
// as it loads; not yet open.
common::DonationDialog* authorDonationDialog(state::ProviderContainer& container, const QString& creatorId,
                                             std::function<void()> onManageDonation, QWidget* parent);

} // namespace vantorel::notes
