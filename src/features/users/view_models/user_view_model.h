#pragma once

#include "backend/auth/auth_types.h"
#include "core/secret.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/users/models/user_profile_model.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace vantorel::users {

class UserRepository;

// One account's profile, one instance per account id, and every write to the
// signed-in account's own profile. Its first build reads the profile once
// (a build while nobody is signed in gives the empty profile and builds again
// when an account signs in); afterwards only the operations below and
// refreshProfile change it.
//
// The held profile is the state's profile: the data, or the one a loading or
// failed state kept. A write sets the new profile first and then writes it;
// when the write fails the held profile comes back, the state becomes an
// error keeping it, and the failure reaches the caller.
class UserViewModel : public state::AsyncNotifier<UserProfileModel> {
public:
    explicit UserViewModel(QString userId);

    // The profile of the id: the empty one while signed out or without a row.
    // A state that an operation set while this read ran is kept.
    QCoro::Task<UserProfileModel> build() override;

    // Creates the account's row with the name chosen at sign-up. The state
    // becomes the new profile, or an error (a taken user name among them);
    // the caller never sees a failure.
    QCoro::Task<> createUserProfile(backend::User user, QString userName);

    // Reads the profile again, as the first build does.
    QCoro::Task<> refreshProfile();

    // Profile editing; the state is not changed on success.
    QCoro::Task<> userProfileUpdate(QString avatarUrl, QWidget* context, QString phoneNumber, QString realName,
                                    QString userName);

    QCoro::Task<> setOnlineStatus(bool isOnline);
    QCoro::Task<> goOnline();
    QCoro::Task<> goOffline();

    // The code is kept as typed ("0123"); turning the lock off clears it.
    QCoro::Task<> updateMessageLock(bool hasLock, std::optional<Secret> code);
    QCoro::Task<> updateGoogleCalendarStatus(bool enabled, std::optional<Secret> refreshToken);
    QCoro::Task<> updateDonationSettings(std::optional<QString> name, bool enabled);

    // Follows the other account, or stops following it, then reads the profile again.
    QCoro::Task<> toggleFollowUser(QString otherId);

    // The profile of a new row.
    static UserProfileModel newProfile(const backend::User& user, const QString& userName);

    // Written for an account that has no e-mail address.
    static inline const QString placeholderEmail = QStringLiteral("no-email@vantorel.invalid");

private:
    void set(state::AsyncValue<UserProfileModel> value);
    // The held profile; nothing while loading the first one. Throws the
    // state's error when it failed without a profile.
    std::optional<UserProfileModel> heldProfile() const;
    QCoro::Task<UserProfileModel> readProfile();
    // Shows `next`, writes `values`; on failure restores `held` and rethrows.
    QCoro::Task<> write(UserProfileModel held, UserProfileModel next, QJsonObject values);

    QString userId_;
    std::shared_ptr<UserRepository> userRepository_;
    quint64 generation_ = 0; // counts the states set by operations
};

// The profile of an account id, kept for the container's life.
extern const state::Family<state::AsyncNotifierProvider<UserViewModel>, QString> usersProvider;

} // namespace vantorel::users
