/*
 * Turns the account actions of the screens into calls on the backend client and its AuthClient.
 * Each coroutine awaits one call and lets its exceptions pass through; the addresses for mailed
 * links are built here from the release site. autRepo makes the instance and hands it out as a
 * shared pointer.
 */
#include "features/authentication/repositories/authentication_repository.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "core/error.h"

namespace vantorel::authentication {

// Only references to the client and its AuthClient are kept, so both must outlive the repository.
AuthenticationRepository::AuthenticationRepository(backend::BackendClient& client, QString releaseSite)
    : client_(client), auth_(client.auth()), releaseSite_(std::move(releaseSite))
{
}

// Arguments taken by value live in the coroutine's frame, so they stay valid while the call is
// suspended.
QCoro::Task<backend::User> AuthenticationRepository::signIn(QString email, Secret password)
{
    const backend::Session session = co_await auth_.signInWithPassword(std::move(email), std::move(password));
    co_return session.user;
}

QCoro::Task<std::optional<backend::User>> AuthenticationRepository::emailSignUp(QString email, Secret password,
                                                                               QJsonObject metadata)
{
    backend::SignUpOptions options;
    options.data = std::move(metadata);
    // Plain joining: a base address ending in "/" would give a double slash.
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

QCoro::Task<> AuthenticationRepository::exchangeCode(Secret code) { co_await auth_.exchangeCodeForSession(std::move(code)); }

QCoro::Task<> AuthenticationRepository::updatePassword(Secret password)
{
    backend::UserAttributes attributes{.password = std::move(password), .data = std::nullopt};
    co_await auth_.updateUser(std::move(attributes));
}

QCoro::Task<> AuthenticationRepository::signOut() { co_await auth_.signOut(); }

QCoro::Task<bool> AuthenticationRepository::isUserNameFree(QString name)
{
    const QString procedure = QStringLiteral("user_name_available");
    const QJsonObject args{{QStringLiteral("name"), name}};
    const QJsonValue answer = co_await client_.rpc(procedure, args);
    // toBool() gives false for anything but a boolean, which would read as a taken name, so
    // another type is an error instead.
    if (!answer.isBool())
        throw Error(QStringLiteral("Unexpected answer of user_name_available"), QStringLiteral("rpc"));
    co_return answer.toBool();
}

std::optional<backend::User> AuthenticationRepository::user() const { return auth_.currentUser(); }

// Watching the environment makes a change there build a new repository; whoever holds the old
// pointer keeps using the old one.
const state::Provider<std::shared_ptr<AuthenticationRepository>> autRepo([](state::Ref& ref) {
    return std::make_shared<AuthenticationRepository>(common::backendClient(ref),
                                                      ref.watch(common::environmentProvider).releaseSiteBaseUrl());
});

} // namespace vantorel::authentication
