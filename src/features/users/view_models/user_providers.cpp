/*
 * Derives watched values from the users notifier and the live follow list. isFollowingProvider
 * chains them: the auth state gives the signed-in id, that id selects a follow stream, and the
 * stream's list is searched for the other account.
 */
#include "features/users/view_models/user_providers.h"

#include "common/services/signed_in_user.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_view_model.h"

#include <algorithm>

namespace vantorel::users {

const state::Family<state::Provider<state::AsyncValue<UserProfileModel>>, QString> userProfileProvider =
    state::Provider<state::AsyncValue<UserProfileModel>>::family<QString>(
        [](state::Ref& ref, const QString& id) { return ref.watch(usersProvider(id)); });

const state::Family<state::StreamProvider<QList<UserProfileModel>>, QString> followUserStreamProvider =
    state::StreamProvider<QList<UserProfileModel>>::autoDisposeFamily<QString>(
        [](state::Ref& ref, const QString& id) {
            ref.watch(common::signedInUserIdProvider); // read afresh for every account
            return ref.watch(userRepo)->fetchFollowUser(id);
        });

// Rebuilt whenever the auth state or the follow list changes, so the answer follows both without a
// query of its own.
const state::Family<state::Provider<state::AsyncValue<bool>>, QString> isFollowingProvider =
    state::Provider<state::AsyncValue<bool>>::autoDisposeFamily<QString>(
        [](state::Ref& ref, const QString& otherId) -> state::AsyncValue<bool> {
            const state::AsyncValue<std::optional<backend::User>> signedIn =
                ref.watch(common::authStateProvider);
            if (signedIn.isLoading())
                return state::AsyncValue<bool>::loading();
            const std::optional<backend::User>* user = signedIn.valueOrNull();
            // Two cases end here: the auth state holds no value at all, or it holds one that says
            // nobody is signed in.
            if (!user || !*user)
                return state::AsyncValue<bool>::error(Error(QStringLiteral("Not signed in"),
                                                            QStringLiteral("session_missing")));
            // Keyed by the signed-in id, not otherId: the list searched is that of the follower.
            const state::AsyncValue<QList<UserProfileModel>> follows =
                ref.watch(followUserStreamProvider((*user)->id));
            // Tested before the value, so an error wins if both are present.
            if (const Error* error = follows.error())
                return state::AsyncValue<bool>::error(*error);
            // An empty list is an answer too and gives false; only a missing list falls through to
            // loading.
            if (const QList<UserProfileModel>* list = follows.valueOrNull()) {
                const bool following = std::any_of(list->begin(), list->end(),
                                                   [&otherId](const UserProfileModel& p) { return p.id == otherId; });
                return state::AsyncValue<bool>::data(following);
            }
            return state::AsyncValue<bool>::loading();
        });

} // namespace vantorel::users
