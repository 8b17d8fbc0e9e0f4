#pragma once

#include "backend/auth/auth_types.h"
#include "core/secret.h"
#include "core/state/async_providers.h"
#include "core/state/stream.h"
#include "core/state/value_providers.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class AuthClient;
}

namespace vantorel::authentication {

// Who is signed in, and the account operations of the authentication screens,
// over the auth side of the window's backend client. It keeps nothing itself:
// the session lives in the client, which stores it and restores it at start.
// Every failure of the client reaches the caller as the client's BackendError.
class AuthenticationRepository {
public:
    // `releaseSite`: the release site's base address, under which the e-mailed links land.
    AuthenticationRepository(backend::AuthClient& auth, QString releaseSite);

    // Signs in; the client keeps the new session and reports SIGNED_IN.
    QCoro::Task<> signIn(QString email, Secret password);
    // Creates the account; the confirmation mail links to the release site's
    // "/email-confirmation" page; `metadata` becomes the account's user
    // metadata. The answer's user as it is, or nothing.
    QCoro::Task<std::optional<backend::User>> emailSignUp(QString email, Secret password, QJsonObject metadata = {});
    // Mails a recovery link that leads to the release site's "/reset-password" page.
    QCoro::Task<> resetPassword(QString email);
    // Ends this session; the client forgets it and reports SIGNED_OUT.
    QCoro::Task<> signOut();

    // For every authentication event: the session's user, or nothing without a
    // session. A new listener gets the latest event's user at once.
    state::Stream<std::optional<backend::User>> authStateChanges() const;

    std::optional<backend::User> user() const;
    bool isLoggedIn() const { return user().has_value(); }

private:
    backend::AuthClient& auth_;
    QString releaseSite_;
};

// The one repository of the container, over the window's backend client.
extern const state::Provider<std::shared_ptr<AuthenticationRepository>> autRepo;

} // namespace vantorel::authentication
