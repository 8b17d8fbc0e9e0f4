#pragma once

#include "core/state/async_value.h"
#include "features/users/models/user_profile_model.h"

#include <QString>
#include <functional>

class QWidget;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes::merge {

using ProfileValue = state::AsyncValue<users::UserProfileModel>;

// Calls `apply` with the profile of `userId` now and on every change while `owner` lives.
void watchProfile(state::ProviderContainer& container, const QString& userId, QWidget* owner,
                  std::function<void(const ProfileValue&)> apply);

// A row of a round avatar beside the user name (semi-bold) above the e-mail
// (small grey), both cut with an ellipsis.
QWidget* profileRow(const users::UserProfileModel& profile, int avatarSize, QWidget* parent);

} // namespace vantorel::notes::merge
