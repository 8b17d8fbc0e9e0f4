/*
 * Turns the backend client's authentication events into changes of provider state. Each event
 * reaches handle, which stores a page link in urlStateProvider for a password recovery, or starts
 * createPendingProfile for a sign-in that carries a session. That coroutine looks for the
 * account's row, creates one if a name is known, and stores the confirmation link last. The
 * container is held by reference or pointer throughout, so it must outlive both the subscription
 * and a running coroutine.
 */
#include "app/auth_state_listener.h"

#include "app/environment.h"
#include "common/services/url_state_provider.h"
#include "backend/auth/auth_client.h"
#include "core/log.h"
#include "features/authentication/view_models/pending_user_name_provider.h"
#include "features/authentication/view_models/sign_up_form.h"
#include "features/users/repositories/user_repository.h"
#include "features/users/view_models/user_view_model.h"

namespace vantorel::app {

namespace {

QString emailConfirmedPage() { return releaseSiteBaseUrl() + QStringLiteral("/email-confirmed"); }
QString resetPasswordPage() { return releaseSiteBaseUrl() + QStringLiteral("/reset-password"); }

// The name of a new account's row: the one pending from sign-up in this run,
// else the one the account carries in its metadata since sign-up (after a
// restart nothing is pending).
std::optional<QString> profileName(const std::optional<QString>& pendingName, const backend::User& user)
{
    if (pendingName)
        return pendingName;
    // Just a non-empty string counts as a name: a number or "" gives nullopt, and then no profile
    // is created.
    const QJsonValue name = user.userMetadata.value(authentication::userNameMetadataKey);
    if (name.isString() && !name.toString().isEmpty())
        return name.toString();
    return std::nullopt;
}

// The user comes by value because the caller does not wait: the event it was taken from may be
// gone when this resumes after its first co_await.
QCoro::Task<> createPendingProfile(state::ProviderContainer* container, backend::User user)
{
    try {
        const std::optional<QString> pendingName = container->read(authentication::pendingUserNameProvider);
        const std::shared_ptr<users::UserRepository> repository = container->read(users::userRepo);
        const bool exists = co_await repository->userExists(user.id);
        // For an existing row the name stays empty, which skips the creation, while `created`
        // starts out true so that a leftover pending name is still cleared.
        const std::optional<QString> name = exists ? std::nullopt : profileName(pendingName, user);
        bool created = exists;
        if (name) {
            users::UserViewModel& profile = container->notifier(users::usersProvider(user.id));
            co_await profile.createUserProfile(user, *name);
            // A failure (a taken user name among them) stays in the profile's state.
            created = !profile.state().hasError();
        }
        // The pending name goes only once the row exists.
        if (created && pendingName)
            container->setState(authentication::pendingUserNameProvider, std::optional<QString>());
    } catch (const std::exception& e) {
        vlog::error("Error creating User Profile after email confirmation: ", e.what());
    }
    // Stands after the catch, so a failed lookup or creation that was logged there still leads to
    // the confirmation page.
    container->setState(common::urlStateProvider, std::optional(emailConfirmedPage()));
}

void handle(state::ProviderContainer& container, const backend::AuthEvent& event)
{
    vlog::info("Auth State Event: ", backend::authEventName(event.kind));
    switch (event.kind) {
    case backend::AuthEventKind::PasswordRecovery:
        container.setState(common::urlStateProvider, std::optional(resetPasswordPage()));
        break;
    case backend::AuthEventKind::SignedIn:
        if (event.session) {
            authentication::forgetSignUpPassword(container);
            // The task is not awaited: a QCoro task starts at once and goes on when its Task
            // object is dropped. Its errors must therefore be handled inside it.
            createPendingProfile(&container, event.session->user);
        }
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
