/*
 * Runs sign-in and reset mails through the repository that build() fetches, so build() must have
 * run before either action. Only resetPassword moves the state, from loading to done or error.
 */
#include "features/authentication/view_models/login_view_model.h"

#include "common/services/backend_providers.h"
#include "features/authentication/repositories/authentication_repository.h"

namespace vantorel::authentication {

QCoro::Task<Done> LoginViewModel::build()
{
    repository_ = ref().read(autRepo);
    client_ = ref().read(common::backendClientProvider);
    co_return Done{};
}

QCoro::Task<backend::BackendClient*> LoginViewModel::logIn(QString email, Secret password)
{
    // After the wait only these locals are used, not the view model's fields.
    const std::shared_ptr<AuthenticationRepository> repository = repository_;
    backend::BackendClient* client = client_.get();
    co_await repository->signIn(std::move(email), std::move(password));
    co_return client;
}

QCoro::Task<> LoginViewModel::resetPassword(QString email)
{
    // Keeps the view model alive through the wait, since mounted() and setState() are called on it
    // afterwards.
    const auto self = shared_from_this();
    const std::shared_ptr<AuthenticationRepository> repository = repository_;
    setState(state().toLoading());
    std::optional<Error> failure;
    try {
        co_await repository->resetPassword(std::move(email));
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    if (!mounted())
        co_return;
    setState(failure ? state::AsyncValue<Done>::error(*failure)
                     : state::AsyncValue<Done>::data(Done{}));
}

const state::AsyncNotifierProvider<LoginViewModel> logInProvider;

} // namespace vantorel::authentication
