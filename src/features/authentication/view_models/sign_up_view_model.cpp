/*
 * Registers an account from signUpForm and reports the outcome as state. signUp() goes to loading,
 * pauses, checks the form, calls the repository that build() fetched and stores the pending name.
 * Exceptions from the pause up to that last step are gathered in one place and become the error
 * state.
 */
#include "features/authentication/view_models/sign_up_view_model.h"

#include "core/log.h"
#include "core/secret.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/authentication/view_models/pending_user_name_provider.h"
#include "features/authentication/view_models/sign_up_form.h"

#include <QCoroTimer>
#include <QJsonObject>

namespace vantorel::authentication {

namespace {

// A missing key gives an invalid QVariant, which fails this type test like any non-text value; an
// empty string passes.
QString requireText(const QVariantMap& form, const QString& key)
{
    const QVariant value = form.value(key);
    if (value.typeId() != QMetaType::QString)
        throw Error(QStringLiteral("Sign-up form has no text \"%1\"").arg(key), QStringLiteral("form"));
    return value.toString();
}

// Takes the password as a Secret or as plain text, which is wrapped here; anything else, a missing
// key included, throws.
Secret requirePassword(const QVariantMap& form)
{
    const QVariant value = form.value(signUpKeys::password);
    if (value.metaType() == QMetaType::fromType<Secret>())
        return value.value<Secret>();
    if (value.typeId() == QMetaType::QString)
        return Secret(value.toString());
    throw Error(QStringLiteral("Sign-up form has no text \"password\""), QStringLiteral("form"));
}

} // namespace

QCoro::Task<Done> SignUpViewModel::build()
{
    authRepository_ = ref().read(autRepo);
    co_return Done{};
}

QCoro::Task<> SignUpViewModel::signUp()
{
    // Held across the waits, because mounted() and setState() are called after them.
    const auto self = shared_from_this();
    const std::shared_ptr<AuthenticationRepository> repository = authRepository_;
    setState(state().toLoading());
    // Read before the pause, so changes made to the form during it do not count.
    const QVariantMap form = ref().read(signUpForm);
    vlog::info("Try.. create User...");
    std::optional<Error> failure;
    try {
        co_await QCoro::sleepFor(pause);
        QString email = requireText(form, signUpKeys::email);
        Secret password = requirePassword(form);
        // No name key gives nullopt and no metadata entry; an empty name stays a name.
        const std::optional<QString> name =
            form.contains(signUpKeys::name) ? std::optional(form.value(signUpKeys::name).toString()) : std::nullopt;
        // The name also travels with the account, for a first sign-in after a restart.
        QJsonObject metadata;
        if (name)
            metadata.insert(userNameMetadataKey, *name);
        const std::optional<backend::User> user =
            co_await repository->emailSignUp(std::move(email), std::move(password), std::move(metadata));
        // An address that already has an account is answered as a new user
        // without identities (so that sign-up tells no one which addresses
        // exist) and no mail is sent: say so rather than wait for that mail.
        if (user && user->identities.isEmpty())
            throw Error(QStringLiteral("User already registered"), QStringLiteral("user_already_exists"));
        if (user) {
            vlog::info("User created in Auth, waiting for email confirmation...");
            // After the waits ref() is used only while still mounted. Without a name this stores
            // nullopt, replacing an earlier pending one.
            if (mounted())
                ref().setState(pendingUserNameProvider, name);
            vlog::info("Saved pending user name: ", name.value_or(QString()));
        }
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    // An unmounted view model takes no further state, whether the sign-up failed or not.
    if (!mounted())
        co_return;
    if (failure) {
        vlog::error("Sign Up Error: ", failure->message());
        setState(state::AsyncValue<Done>::error(*failure));
        co_return;
    }
    setState(state::AsyncValue<Done>::data(Done{}));
}

const state::AsyncNotifierProvider<SignUpViewModel> signUpProvider;

} // namespace vantorel::authentication
