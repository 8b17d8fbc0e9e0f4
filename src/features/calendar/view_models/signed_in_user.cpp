/*
 * Asks the authentication repository once per call and watches nothing, so a caller must ask again
 * after a sign-in or sign-out.
 */
#include "features/calendar/view_models/signed_in_user.h"

#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"

namespace vantorel::calendar {

QString signedInUserId(state::ProviderContainer& container)
{
    const std::optional<backend::User> user = container.read(authentication::autRepo)->user();
    return user ? user->id : QString();
}

} // namespace vantorel::calendar
