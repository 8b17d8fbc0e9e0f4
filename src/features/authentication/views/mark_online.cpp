/*
 * Marks a user's profile as online, first waiting for the profile if it is still loading.
 */
#include "features/authentication/views/mark_online.h"

#include "core/async/completion.h"
#include "core/error.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/users/view_models/user_view_model.h"

namespace vantorel::authentication {

QCoro::Task<> markOnline(state::ProviderContainer& container, QString userId)
{
    vlog::info("Attempting to set user online...");
    try {
        users::UserViewModel& profile = container.notifier(users::usersProvider(userId));
        // Keeps the view model alive across both waits, even if the container lets go of it
        // meanwhile.
        const auto self = profile.shared_from_this();
        if (profile.state().isLoading()) {
            async::Completion<void> loaded;
            // Set up before the wait and held through it; the subscription ends with this block,
            // once the profile has loaded or failed to.
            const state::Subscription listening =
                container.listen(users::usersProvider(userId), [loaded](const auto& value) mutable {
                    if (!value.isLoading())
                        loaded.setValue();
                });
            co_await loaded;
        }
        co_await profile.goOnline();
    } catch (const std::exception& e) {
        // Failures end here in the log, so the caller's login carries on without the online mark.
        vlog::warn("Error setting user online: ", e.what());
    }
}

} // namespace vantorel::authentication
