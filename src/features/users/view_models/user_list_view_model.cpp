/*
 * Loads all profiles and drops the one whose id the family was given. build() fetches through the
 * repository, filters with othersThan(), and keeps the result in users_ besides returning it.
 */
#include "features/users/view_models/user_list_view_model.h"

#include "features/users/repositories/user_repository.h"

namespace vantorel::users {

const state::Family<state::AsyncNotifierProvider<UserListViewModel>, QString> userListProvider =
    state::AsyncNotifierProvider<UserListViewModel>::family<QString>();

QCoro::Task<QList<UserProfileModel>> UserListViewModel::build()
{
    repository_ = ref().read(userRepo);
    // This local reference keeps the repository alive while the fetch is suspended.
    const std::shared_ptr<UserRepository> repository = repository_;
    const QList<UserProfileModel> all = co_await repository->fetchAllUser();
    QList<UserProfileModel> others = othersThan(all, userId_);
    users_ = others;
    co_return others;
}

QList<UserProfileModel> UserListViewModel::othersThan(const QList<UserProfileModel>& all, const QString& userId)
{
    QList<UserProfileModel> others;
    // With a, b, c and the id b the result is a, c; an unknown id removes nothing.
    for (const UserProfileModel& profile : all) {
        if (profile.id != userId)
            others.append(profile);
    }
    return others;
}

} // namespace vantorel::users
