/*
 * Turns the sign-in state into one line of text: a settled value comes first, then an error, and
 * whatever remains counts as loading.
 */
#include "features/authentication/views/sign_in_state_text.h"

namespace vantorel::authentication {

QString signInStateText(const state::AsyncValue<std::optional<backend::User>>& value)
{
    // There are two levels here: a null pointer means there is no value, while a pointer to an
    // empty optional means nobody is signed in.
    if (const std::optional<backend::User>* user = value.valueOrNull(); user && !value.isLoading())
        return *user ? (*user)->email.value_or((*user)->id) : QStringLiteral("no user");
    if (value.hasError())
        return value.error()->message();
    return QStringLiteral("loading");
}

} // namespace vantorel::authentication
