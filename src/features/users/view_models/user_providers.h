#pragma once

#include "core/state/async_providers.h"
#include "core/state/value_providers.h"
#include "features/users/models/user_profile_model.h"

#include <QList>
#include <QString>

namespace vantorel::users {

// The current value of usersProvider for an account id, as a plain watched value.
extern const state::Family<state::Provider<state::AsyncValue<UserProfileModel>>, QString> userProfileProvider;

// The profiles that an account follows, live; ends with its last watcher.
extern const state::Family<state::StreamProvider<QList<UserProfileModel>>, QString> followUserStreamProvider;

// Whether the signed-in account follows the account of that id: loading until
// the follow list arrives, an error while nobody is signed in.
extern const state::Family<state::Provider<state::AsyncValue<bool>>, QString> isFollowingProvider;

} // namespace vantorel::users
