#pragma once

#include "core/state/provider_container.h"
#include "core/state/value_providers.h"

#include <QString>
#include <QVariantMap>

namespace vantorel::authentication {

// What the sign-up pages collect, one page at a time: "name" and "email" as
// text, "password" as a vantorel::Secret. In memory only; the password is
// dropped once the new account has signed in.
extern const state::StateProvider<QVariantMap> signUpForm;

namespace signUpKeys {
inline const QString name = QStringLiteral("name");
inline const QString email = QStringLiteral("email");
inline const QString password = QStringLiteral("password");
} // namespace signUpKeys

// The user metadata key that carries the chosen user name from sign-up to the
// first sign-in, so the profile row can be made even after a restart.
inline const QString userNameMetadataKey = QStringLiteral("user_name");

// Removes the password from signUpForm: the sign-up flow has ended.
void forgetSignUpPassword(state::ProviderContainer& container);

} // namespace vantorel::authentication
