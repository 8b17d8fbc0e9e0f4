#include "features/authentication/repositories/authentication_repository.h"

#include "app/backend_instance.h"
#include "app/release_site.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"

namespace vantorel::authentication {

namespace {

QString emailConfirmationPage() { return app::releaseSiteBaseUrl() + QStringLiteral("/email-confirmation"); }
QString resetPasswordPage() { return app::releaseSiteBaseUrl() + QStringLiteral("/reset-password"); }

} // namespace

AuthenticationRepository::AuthenticationRepository(backend::AuthClient& auth) : auth_(auth) {}

QCoro::Task<> AuthenticationRepository::signIn(QString email, Secret password)
{
    co_await auth_.signInWithPassword(std::move(email), std::move(password));
}

QCoro::Task<std::optional<backend::User>> AuthenticationRepository::emailSignUp(QString email, Secret password,
                                                                               QJsonObject metadata)
{
    backend::SignUpOptions options;
    options.data = std::move(metadata);
    options.emailRedirectTo = emailConfirmationPage();
    const backend::AuthResponse response = co_await auth_.signUp(std::move(email), std::move(password), options);
    std::optional<backend::User> user = response.user;
    co_return user;
}

QCoro::Task<> AuthenticationRepository::resetPassword(QString email)
{
    const QString redirect = resetPasswordPage();
    co_await auth_.resetPasswordForEmail(std::move(email), redirect);
}

QCoro::Task<> AuthenticationRepository::signOut() { co_await auth_.signOut(); }

state::Stream<std::optional<backend::User>> AuthenticationRepository::authStateChanges() const
{
    const state::Stream<backend::AuthEvent> events = auth_.authStateChanges();
    return state::Stream<std::optional<backend::User>>(
        [events](state::StreamSink<std::optional<backend::User>> sink) -> std::function<void()> {
            auto subscription = std::make_shared<state::StreamSubscription>(
                events.listen([sink](const backend::AuthEvent& event) {
                    sink.add(event.session ? std::optional(event.session->user) : std::nullopt);
                }));
            return [subscription] { subscription->cancel(); };
        });
}

std::optional<backend::User> AuthenticationRepository::user() const { return auth_.currentUser(); }

const state::Provider<std::shared_ptr<AuthenticationRepository>> autRepo([](state::Ref&) {
    return std::make_shared<AuthenticationRepository>(app::backendClient().auth());
});

const state::StreamProvider<std::optional<backend::User>> authStateProvider(
    [](state::Ref& ref) { return ref.watch(autRepo)->authStateChanges(); });

const state::Provider<QString> signedInUserIdProvider([](state::Ref& ref) {
    const state::AsyncValue<std::optional<backend::User>> auth = ref.watch(authStateProvider);
    const std::optional<backend::User>* user = auth.valueOrNull();
    return user && *user ? (*user)->id : QString();
});

} // namespace vantorel::authentication
