#pragma once

#include "core/secret.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include "features/authentication/view_models/done_value.h"

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::authentication {

class AuthenticationRepository;

// Signing in and asking for a password-reset mail, for the login screen.
// The state holds no data: loading, done or an error.
class LoginViewModel : public state::AsyncNotifier<Done> {
public:
    QCoro::Task<Done> build() override;

    // Signs in; the answer is the window's backend client, now on the new
    // session. A failed sign-in reaches the caller; the state is not changed.
    QCoro::Task<backend::BackendClient*> logIn(QString email, Secret password);
    // The outcome lands in the state only; the caller never sees a failure.
    QCoro::Task<> resetPassword(QString email);

private:
    std::shared_ptr<AuthenticationRepository> repository_;
    std::shared_ptr<backend::BackendClient> client_;
};

extern const state::AsyncNotifierProvider<LoginViewModel> logInProvider;

} // namespace vantorel::authentication
