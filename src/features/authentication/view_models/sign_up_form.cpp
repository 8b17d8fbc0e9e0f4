/*
 * Starts the form as an empty map and removes the password on a copy, written back only when one
 * was there.
 */
#include "features/authentication/view_models/sign_up_form.h"

namespace vantorel::authentication {

const state::StateProvider<QVariantMap> signUpForm([](state::Ref&) { return QVariantMap(); });

void forgetSignUpPassword(state::ProviderContainer& container)
{
    QVariantMap form = container.read(signUpForm);
    if (form.remove(signUpKeys::password) > 0)
        container.setState(signUpForm, form);
}

} // namespace vantorel::authentication
