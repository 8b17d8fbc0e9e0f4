/*
 * Turns the auth client's events into a stream of users and narrows that to an id.
 * authStateProvider builds on backendClient(ref) and signedInUserIdProvider watches
 * authStateProvider, so a replaced client carries through to the id.
 */
#include "common/services/signed_in_user.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "common/services/backend_providers.h"

namespace vantorel::common {

state::Stream<std::optional<backend::User>> signedInUserChanges(backend::AuthClient& auth)
{
    const state::Stream<backend::AuthEvent> events = auth.authStateChanges();
    return state::Stream<std::optional<backend::User>>(
        [events](state::StreamSink<std::optional<backend::User>> sink) -> std::function<void()> {
            // Shared, because the cancel function returned below is a copyable std::function and
            // has to keep the subscription alive.
            auto subscription = std::make_shared<state::StreamSubscription>(
                events.listen([sink](const backend::AuthEvent& event) {
                    sink.add(event.session ? std::optional(event.session->user) : std::nullopt);
                }));
            return [subscription] { subscription->cancel(); };
        });
}

const state::StreamProvider<std::optional<backend::User>> authStateProvider(
    [](state::Ref& ref) { return signedInUserChanges(backendClient(ref).auth()); });

const state::Provider<QString> signedInUserIdProvider([](state::Ref& ref) {
    const state::AsyncValue<std::optional<backend::User>> auth = ref.watch(authStateProvider);
    // Null while there is no value; signed out is a non-null pointer to an empty optional, hence
    // both checks below.
    const std::optional<backend::User>* user = auth.valueOrNull();
    return user && *user ? (*user)->id : QString();
});

} // namespace vantorel::common
