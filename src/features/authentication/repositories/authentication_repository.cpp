#include "features/authentication/repositories/authentication_repository.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "common/services/signed_in_user.h"

namespace vantorel::authentication {

AuthenticationRepository::AuthenticationRepository(backend::AuthClient& auth, QString releaseSite)
    : auth_(auth), releaseSite_(std::move(releaseSite))
{
}

QCoro::Task<> AuthenticationRepository::signIn(QString email, Secret password)
{
    co_await auth_.signInWithPassword(std::move(email), std::move(password));
}

QCoro::Task<std::optional<backend::User>> AuthenticationRepository::emailSignUp(QString email, Secret password,
                                                                               QJsonObject metadata)
{
    backend::SignUpOptions options;
    options.data = std::move(metadata);
    options.emailRedirectTo = releaseSite_ + QStringLiteral("/email-confirmation");
    const backend::AuthResponse response = co_await auth_.signUp(std::move(email), std::move(password), options);
    std::optional<backend::User> user = response.user;
    co_return user;
}

QCoro::Task<> AuthenticationRepository::resetPassword(QString email)
{
    const QString redirect = releaseSite_ + QStringLiteral("/reset-password");
    co_await auth_.resetPasswordForEmail(std::move(email), redirect);
}

QCoro::Task<> AuthenticationRepository::signOut() { co_await auth_.signOut(); }

state::Stream<std::optional<backend::User>> AuthenticationRepository::authStateChanges() const
{
    return common::signedInUserChanges(auth_);
}

std::optional<backend::User> AuthenticationRepository::user() const { return auth_.currentUser(); }

const state::Provider<std::shared_ptr<AuthenticationRepository>> autRepo([](state::Ref& ref) {
    return std::make_shared<AuthenticationRepository>(common::backendClient(ref).auth(),
                                                      ref.watch(common::environmentProvider).releaseSiteBaseUrl());
});

} // namespace vantorel::authentication
