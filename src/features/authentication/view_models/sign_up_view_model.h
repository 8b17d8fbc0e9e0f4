#pragma once

#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"

#include <QCoroTask>
#include <chrono>
#include <memory>
#include "features/authentication/view_models/done_value.h"

namespace vantorel::authentication {

class AuthenticationRepository;

// Registers the account that the sign-up pages gathered in signUpForm. The
// state holds no data: loading, done or an error.
class SignUpViewModel : public state::AsyncNotifier<Done> {
public:
    QCoro::Task<Done> build() override;

    // Waits `pause`, then creates the account with the form's e-mail and
    // password and the user name as metadata; on success the name is also
    // kept as the pending user name. The outcome lands in the state only.
    QCoro::Task<> signUp();

    static constexpr std::chrono::milliseconds pause{5000};

private:
    std::shared_ptr<AuthenticationRepository> authRepository_;
};

extern const state::AsyncNotifierProvider<SignUpViewModel> signUpProvider;

} // namespace vantorel::authentication
