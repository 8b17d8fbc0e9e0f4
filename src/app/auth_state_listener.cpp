#include "app/auth_state_listener.h"

#include "app/release_site.h"
#include "app/url_state_provider.h"
#include "backend/auth/auth_client.h"
#include "core/log.h"
#include "features/authentication/view_models/pending_user_name_provider.h"
#include "features/users/view_models/user_view_model.h"

namespace vantorel::app {

namespace {

QString emailConfirmedPage() { return releaseSiteBaseUrl() + QStringLiteral("/email-confirmed"); }
QString resetPasswordPage() { return releaseSiteBaseUrl() + QStringLiteral("/reset-password"); }

QCoro::Task<> createPendingProfile(state::ProviderContainer* container, backend::User user)
{
    try {
        const std::optional<QString> pendingName = container->read(authentication::pendingUserNameProvider);
        if (pendingName) {
            users::UserViewModel& profile = container->notifier(users::usersProvider(user.id));
            co_await profile.createUserProfile(user, *pendingName);
            container->setState(authentication::pendingUserNameProvider, std::optional<QString>());
        }
    } catch (const std::exception& e) {
        vlog::error("Error creating User Profile after email confirmation: ", e.what());
    }
    container->setState(urlStateProvider, std::optional(emailConfirmedPage()));
}

void handle(state::ProviderContainer& container, const backend::AuthEvent& event)
{
    vlog::info("Auth State Event: ", backend::authEventName(event.kind));
    switch (event.kind) {
    case backend::AuthEventKind::PasswordRecovery:
        container.setState(urlStateProvider, std::optional(resetPasswordPage()));
        break;
    case backend::AuthEventKind::SignedIn:
        if (event.session)
            createPendingProfile(&container, event.session->user);
        break;
    default:
        break;
    }
}

} // namespace

state::StreamSubscription listenToAuthStateChanges(backend::AuthClient& auth, state::ProviderContainer& container)
{
    return auth.authStateChanges().listen(
        [&container](const backend::AuthEvent& event) { handle(container, event); });
}

} // namespace vantorel::app
