#pragma once

#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/users/models/user_profile_model.h"

#include <QList>
#include <QString>
#include <memory>

namespace vantorel::users {

class UserRepository;

// Every other user, for the rows of people the calendar shows: all profiles
// except the one of the family's id, in the order fetched. A failed read is the error.
class UserListViewModel : public state::AsyncNotifier<QList<UserProfileModel>> {
public:
    explicit UserListViewModel(QString userId) : userId_(std::move(userId)) {}

    QCoro::Task<QList<UserProfileModel>> build() override;

    // The profiles of `all` other than `userId`, in order.
    static QList<UserProfileModel> othersThan(const QList<UserProfileModel>& all, const QString& userId);

private:
    QString userId_;
    std::shared_ptr<UserRepository> repository_;
    QList<UserProfileModel> users_;
};

// By the signed-in user's id.
extern const state::Family<state::AsyncNotifierProvider<UserListViewModel>, QString> userListProvider;

} // namespace vantorel::users
