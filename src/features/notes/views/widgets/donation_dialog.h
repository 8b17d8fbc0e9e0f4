#pragma once

#include "common/widgets/app_dialog.h"
#include "features/users/models/user_profile_model.h"

#include <QCoroTask>
#include <functional>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

// Tips the author of a note on the outside donation site: the author's
// avatar, name and e-mail and, for a registered page name, the button that
// opens that page in the browser; otherwise "아직 후원 방법이 등록되지
// 않았습니다.". The author sees "후원기능 관리하기", which closes the dialog and
// then runs onManageDonation.
class DonationDialog : public common::AppDialog {
    Q_OBJECT
public:
    DonationDialog(state::ProviderContainer& container, QString creatorId,
                   std::function<void()> onManageDonation = {}, QWidget* parent = nullptr);

    // The author's page: DONATION_BASE_URL (ending with "/") and the page name
    // as one encoded path segment. Nothing unless donations are on and the
    // name is letters, digits, "_" and "-" only.
    static std::optional<QString> donationUrl(const users::UserProfileModel& profile);
    // The base page address of the donation site (setting DONATION_BASE_URL).
    static QString baseUrl();

private:
    void rebuild();
    QWidget* profileCard(const users::UserProfileModel& profile);

    state::ProviderContainer& container_;
    QString creatorId_;
    std::function<void()> onManageDonation_;
};

// Shows the dialog modally for the author; completes when it has closed.
QCoro::Task<> showDonationDialog(QWidget* context, state::ProviderContainer& container, QString creatorId,
                                 std::function<void()> onManageDonation = {});

} // namespace vantorel::notes
