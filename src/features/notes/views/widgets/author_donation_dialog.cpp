/*
 * Builds the donation dialog for one author and ties it to that author's user provider, with
 * donationProfileOf turning the user profile into what the dialog shows.
 */
#include "features/notes/views/widgets/author_donation_dialog.h"

#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

namespace vantorel::notes {

common::DonationProfile donationProfileOf(const users::UserProfileModel& profile)
{
    // The values are matched by position, so swapping two of the same type would still compile and
    // show the wrong field.
    return {profile.userName,        profile.email,           profile.hasAvatar,
            profile.avatarUrl,       profile.hasBuyMeACoffee, profile.buyMeACoffeeName};
}

common::DonationDialog* authorDonationDialog(state::ProviderContainer& container, const QString& creatorId,
                                             std::function<void()> onManageDonation, QWidget* parent)
{
    auto* dialog = new common::DonationDialog(container, creatorId, std::move(onManageDonation), parent);
    dialog->follow(users::usersProvider(creatorId), donationProfileOf);
    return dialog;
}

} // namespace vantorel::notes
