#pragma once

#include "backend/auth/auth_types.h"
#include "core/secret.h"
#include "core/state/async_providers.h"
#include "core/state/value_providers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class AuthClient;
class BackendClient;
}

namespace vantorel::authentication {

// The account operations of the authentication screens, over the window's
// backend client. It keeps nothing itself: the session lives in the client,
// which stores it and restores it at start (who is signed in is
// common::authStateProvider's). Every failure of the client reaches the
// caller as the client's BackendError.
class AuthenticationRepository {
public:
    // `releaseSite`: the release site's base address, under which the e-mailed links land.
    AuthenticationRepository(backend::BackendClient& client, QString releaseSite);

    // Signs in; the client keeps the new session and reports SIGNED_IN. The session's user.
    QCoro::Task<backend::User> signIn(QString email, Secret password);
    // Creates the account; the confirmation mail links to the release site's
    // "/email-confirmation" page; `metadata` becomes the account's user
    // metadata. The answer's user as it is, or nothing.
    QCoro::Task<std::optional<backend::User>> emailSignUp(QString email, Secret password, QJsonObject metadata = {});
    // Mails a recovery link that leads to the release site's "/reset-password" page.
    QCoro::Task<> resetPassword(QString email);
    // Takes the code of an e-mailed link (a password reset) for a session.
    QCoro::Task<> exchangeCode(Secret code);
    // Gives the signed-in account a new password.
    QCoro::Task<> updatePassword(Secret password);
    // Ends this session; the client forgets it and reports SIGNED_OUT.
    QCoro::Task<> signOut();

    // Whether no account has exactly this name. Signed-out callers cannot read
    // `users`, so the backend answers the question itself.
    QCoro::Task<bool> isUserNameFree(QString name);

    std::optional<backend::User> user() const;
    bool isLoggedIn() const { return user().has_value(); }

private:
    backend::BackendClient& client_;
    backend::AuthClient& auth_;
    QString releaseSite_;
};

// The one repository of the container, over the window's backend client.
extern const state::Provider<std::shared_ptr<AuthenticationRepository>> autRepo;

} // namespace vantorel::authentication
