#pragma once

#include "common/widgets/app_dialog.h"
#include "core/state/async_value.h"
#include "core/state/provider_container.h"

#include <QString>
#include <functional>
#include <optional>

namespace vantorel::common {

class Environment;

// What the donation dialog shows of an author.
struct DonationProfile {
    QString userName;
    QString email;
    bool hasAvatar = false;
    std::optional<QString> avatarUrl; // "undefined" means no picture
    bool hasDonation = false;         // the author has turned donations on
    std::optional<QString> donationPageName;
};

// Tips an author on the outside donation site: the author's avatar, name and
// e-mail and, for a registered page name, the button that opens that page in
// the browser; otherwise "아직 후원 방법이 등록되지 않았습니다.". The author
// sees "후원기능 관리하기", which closes the dialog and then runs
// onManageDonation. Whoever opens it hands it the author's profile as it
// arrives (showProfile, or follow for a provider).
class DonationDialog : public AppDialog {
    Q_OBJECT
public:
    // `container`: the window's, for the donation site's address and who is signed in.
    DonationDialog(state::ProviderContainer& container, QString creatorId,
                   std::function<void()> onManageDonation = {}, QWidget* parent = nullptr);

    // A loading indicator, the failure, or the author's card.
    void showProfile(const state::AsyncValue<DonationProfile>& profile);
    // Shows `profile` (a provider of an AsyncValue) as it changes while the
    // dialog lives, each value through `toDonation`.
    template <typename P, typename F>
    void follow(const P& profile, F toDonation);

    // The author's page: DONATION_BASE_URL (ending with "/") and the page name
    // as one encoded path segment. Nothing unless donations are on and the
    // name is letters, digits, "_" and "-" only.
    static std::optional<QString> donationUrl(const DonationProfile& profile, const Environment& environment);
    // The base page address of the donation site (setting DONATION_BASE_URL).
    static QString baseUrl(const Environment& environment);

private:
    QWidget* profileCard(const DonationProfile& profile);

    state::ProviderContainer& container_;
    QString creatorId_;
    std::function<void()> onManageDonation_;
};

template <typename P, typename F>
void DonationDialog::follow(const P& profile, F toDonation)
{
    const auto show = [this, toDonation](const auto& value) {
        using Shown = state::AsyncValue<DonationProfile>;
        if (value.hasError())
            showProfile(Shown::error(*value.error()));
        else if (value.isLoading() || !value.hasValue())
            showProfile(Shown::loading());
        else
            showProfile(Shown::data(toDonation(value.value())));
    };
    show(container_.watch(profile, this, show));
}

} // namespace vantorel::common
