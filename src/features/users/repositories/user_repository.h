#pragma once

#include "core/state/stream.h"
#include "core/state/value_providers.h"
#include "features/users/models/user_profile_model.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::users {

// Profiles (users, and user_secrets for the owner), follows (user_follows),
// account removal ("deleteUser") and profile pictures (the bucket "avatars"). The signed-in account is the backend
// client's current session. Secret columns are read only for the own id and
// never logged.
class UserRepository {
public:
    explicit UserRepository(backend::BackendClient& client);

    // The row of that id, or nothing when there is none. For the signed-in
    // account's own id the users row merged with its user_secrets row (all 24
    // columns); for any other id the public columns only.
    QCoro::Task<std::optional<QJsonObject>> findProfile(QString userId);

    // Sets the given columns of the own row: secret columns go to
    // user_secrets, the rest to users. With a context the outcome is shown as
    // a snack bar. A write that fails, or that matched no row (another
    // account's id), throws.
    QCoro::Task<> updateUser(QJsonObject values, QString userId, QWidget* context = nullptr);

    // Inserts the profile as a new row (its secrets row comes with it).
    QCoro::Task<> createUserRepo(UserProfileModel profile);
    // Every profile, public columns, in the backend's order.
    QCoro::Task<QList<UserProfileModel>> fetchAllUser();
    QCoro::Task<bool> userExists(QString userId);

    // Whether the signed-in account follows the other one; false on any failure.
    QCoro::Task<bool> isFollowing(QString otherId);
    // Follows the other account; following again changes nothing. Failures
    // are only logged.
    QCoro::Task<> followUser(QString otherId);
    QCoro::Task<> unFollowUser(QString otherId);
    // The profiles that the user follows, live: a new list after every change
    // of the follows, finished one at a time in order. Follows of accounts
    // without a profile are left out.
    state::Stream<QList<UserProfileModel>> fetchFollowUser(const QString& userId) const;

    // Removes the signed-in account and its data. Every 2xx is success.
    QCoro::Task<> deleteUser(QString userId);

    // Stores a profile picture in the public bucket "avatars" under `objectName`
    // (replacing one there) and gives its public address; a failed upload throws.
    QCoro::Task<QString> uploadAvatar(QString objectName, QByteArray bytes, QString contentType);

private:
    QString signedInId() const;

    backend::BackendClient& client_;
};

// The one repository of the container, over the window's backend client.
extern const state::Provider<std::shared_ptr<UserRepository>> userRepo;

} // namespace vantorel::users
