#pragma once

#include "backend/auth/auth_types.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace vantorel::users {

// One account's profile row, one instance per account id. For now it carries
// only the row made at the first sign-in after sign-up; reading and editing
// profiles come with the accounts screens.
class UserViewModel : public state::AsyncNotifier<QJsonObject> {
public:
    explicit UserViewModel(QString userId);

    // The profile is not read yet: the empty row.
    QCoro::Task<QJsonObject> build() override;

    // Creates the account's users row with the name kept from sign-up. The
    // state becomes the new row, or an error; the caller never sees a failure.
    QCoro::Task<> createUserProfile(backend::User user, QString userName);

    // The users row of a new account.
    static QJsonObject newProfileRow(const backend::User& user, const QString& userName);

    // Written for an account that has no e-mail address.
    static inline const QString placeholderEmail = QStringLiteral("no-email@vantorel.invalid");

private:
    QString userId_;
};

// The profile of an account id, kept for the container's life.
extern const state::Family<state::AsyncNotifierProvider<UserViewModel>, QString> usersProvider;

} // namespace vantorel::users
