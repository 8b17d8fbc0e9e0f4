/*
 * Holds one account's profile as asynchronous state and writes changes to it through the
 * repository. build() fetches the repository and the first value, so it has to run before the
 * other operations. Small setting changes take the held profile, make a changed copy and pass both
 * to write(), which shows the copy at once and goes back to the held one on failure. State changes
 * made here go through set(), whose counter lets build() notice that something newer arrived
 * during its read.
 */
#include "features/users/view_models/user_view_model.h"

#include "common/services/signed_in_user.h"
#include "core/log.h"
#include "features/users/repositories/user_repository.h"

namespace vantorel::users {

namespace {
// Stands for "no value" in the avatar and API key columns; userProfileUpdate() compares against it
// to derive has_avatar.
const QString undefinedText = QStringLiteral("undefined");
}

UserViewModel::UserViewModel(QString userId) : userId_(std::move(userId)) {}

// Operations must change the state through here and not by setState() directly, or build() would
// miss the change and return its older read.
void UserViewModel::set(state::AsyncValue<UserProfileModel> value)
{
    ++generation_;
    setState(std::move(value));
}

// A value is preferred to an error, so a state carrying both still yields the profile. An error
// alone is thrown, and a state with neither gives nothing, which callers take as a reason to do
// nothing.
std::optional<UserProfileModel> UserViewModel::heldProfile() const
{
    if (const UserProfileModel* profile = state().valueOrNull())
        return *profile;
    if (const Error* error = state().error())
        throw *error;
    return std::nullopt;
}

// A missing row becomes the empty profile, while a failed read throws; the two stay
// distinguishable for the caller.
QCoro::Task<UserProfileModel> UserViewModel::readProfile()
{
    const std::optional<QJsonObject> row = co_await userRepository_->findProfile(userId_);
    co_return row ? UserProfileModel::fromJson(*row) : UserProfileModel::empty();
}

QCoro::Task<UserProfileModel> UserViewModel::build()
{
    userRepository_ = ref().read(userRepo);
    // Only read here, which sets up no dependency; the watch is added just in the branch without a
    // session.
    if (ref().read(common::signedInUserIdProvider).isEmpty()) {
        // Read without a session the row cannot be seen: the profile is read
        // again once an account is signed in instead of staying empty.
        ref().watch(common::signedInUserIdProvider);
        co_return UserProfileModel::empty();
    }

    const auto self = shared_from_this();
    // Example: the counter is 0 here, createUserProfile() sets loading (1) and then data (2). Back
    // from the read, 2 differs from 0 and the state is settled, so the created profile is
    // returned. At 1 the state is still loading and the read profile is used.
    const quint64 started = generation_;
    UserProfileModel profile = co_await readProfile();
    // createUserProfile (or another operation) may have set the state while
    // the read ran: what it set is newer than what was read.
    if (generation_ != started && !state().isLoading()) {
        if (const Error* error = state().error())
            throw *error;
        UserProfileModel current = state().value();
        co_return current;
    }
    co_return profile;
}

// The key flags and the lock number stay at their defaults, false and absent. With the keys at
// "undefined" the secrets equal the defaults that createUserRepo() compares against, so creating
// such a profile needs no secrets write.
UserProfileModel UserViewModel::newProfile(const backend::User& user, const QString& userName)
{
    UserProfileModel p;
    p.id = user.id;
    p.email = user.email.value_or(placeholderEmail);
    p.userName = userName;
    p.realName = QString();
    p.phoneNumber = QString();
    p.hasAvatar = false;
    p.avatarUrl = undefinedText;
    p.hasMessageLock = false;
    p.openaiApiKey = Secret(undefinedText);
    p.anthropicApiKey = Secret(undefinedText);
    p.geminiApiKey = Secret(undefinedText);
    p.grokApiKey = Secret(undefinedText);
    p.openrouterApiKey = Secret(undefinedText);
    p.isOnline = true;
    return p;
}

// A failure ends up in the state and the log only; it is not rethrown, so awaiting this call does
// not tell whether the row was created.
QCoro::Task<> UserViewModel::createUserProfile(backend::User user, QString userName)
{
    const auto self = shared_from_this();
    vlog::info("UserProfile 생성을 시도합니다. in User_view_model");
    set(state().toLoading());
    UserProfileModel profile = newProfile(user, userName);
    std::optional<Error> failure;
    try {
        co_await userRepository_->createUserRepo(profile);
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    // The notifier may have been disposed while the insert ran; self keeps the object alive, but
    // its state must no longer be set.
    if (!mounted())
        co_return;
    if (failure) {
        vlog::error("Create User Profile Error: ", failure->message());
        set(state().toError(*failure));
        co_return;
    }
    set(state::AsyncValue<UserProfileModel>::data(profile));
    vlog::info("User profile created successfully");
}

// Shows loading, then the fresh row or the error. Like createUserProfile() it reports failure
// through the state and does not throw.
QCoro::Task<> UserViewModel::refreshProfile()
{
    const auto self = shared_from_this();
    set(state().toLoading());
    std::optional<UserProfileModel> profile;
    std::optional<Error> failure;
    try {
        profile = co_await readProfile();
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    if (!mounted())
        co_return;
    if (failure)
        set(state().toError(*failure));
    else
        set(state::AsyncValue<UserProfileModel>::data(*profile));
}

// Writes to the row of userId_ and leaves the state untouched on success; the new values appear
// with the next read. A failure is both set as the error and rethrown.
QCoro::Task<> UserViewModel::userProfileUpdate(QString avatarUrl, QWidget* context, QString phoneNumber,
                                               QString realName, QString userName)
{
    const auto self = shared_from_this();
    vlog::info("avatarUrl: ", avatarUrl);
    // The flag is derived from the address, so the two columns are always written together:
    // "undefined" gives has_avatar false, a real address gives true.
    const QJsonObject values{
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("real_name"), realName},
        {QStringLiteral("phone_number"), phoneNumber},
        {QStringLiteral("avatar_url"), avatarUrl},
        {QStringLiteral("has_avatar"), avatarUrl != undefinedText},
    };
    std::exception_ptr thrown;
    std::optional<Error> failure;
    try {
        co_await userRepository_->updateUser(values, userId_, context);
    } catch (...) {
        thrown = std::current_exception();
        failure = state::errorFrom(thrown);
    }
    if (failure) {
        if (mounted())
            set(state().toError(*failure));
        std::rethrow_exception(thrown);
    }
}

// The caller must pass values that describe the same change as next, since the state is not read
// back after the write. If held is offline and next online, watchers see online at once; should
// the update fail, they get the offline profile back together with the error, and the caller gets
// the exception.
QCoro::Task<> UserViewModel::write(UserProfileModel held, UserProfileModel next, QJsonObject values)
{
    const auto self = shared_from_this();
    set(state::AsyncValue<UserProfileModel>::data(next));
    std::exception_ptr thrown;
    std::optional<Error> failure;
    try {
        co_await userRepository_->updateUser(values, held.id);
    } catch (...) {
        thrown = std::current_exception();
        failure = state::errorFrom(thrown);
    }
    if (failure) {
        if (mounted())
            set(state::AsyncValue<UserProfileModel>::data(held).toError(*failure));
        std::rethrow_exception(thrown);
    }
}

QCoro::Task<> UserViewModel::setOnlineStatus(bool isOnline)
{
    const auto self = shared_from_this();
    vlog::info("Update is Online State..", isOnline);
    const std::optional<UserProfileModel> before = heldProfile();
    if (!before)
        co_return;
    std::exception_ptr thrown;
    std::optional<Error> failure;
    try {
        // Without this check a missing row would make updateUser() throw "not_found"; here it ends
        // the call quietly.
        const bool exists = co_await userRepository_->userExists(before->id);
        if (!exists) {
            vlog::info("User does not exist in the database");
            co_return;
        }
        // Taken again: another operation may have changed it during the check.
        const std::optional<UserProfileModel> held = heldProfile();
        if (!held || !mounted())
            co_return;
        UserProfileModel next = held->copyWith({.isOnline = isOnline});
        const QJsonObject values{{QStringLiteral("is_online"), isOnline}};
        co_await write(*held, next, values);
    } catch (...) {
        thrown = std::current_exception();
        failure = state::errorFrom(thrown);
    }
    if (failure) {
        vlog::error("Error updating online status: ", failure->message());
        // write() has already set the error together with the restored profile, and setting it
        // again is avoided. This covers failures before write(), such as a failed existence check.
        if (mounted() && !state().hasError())
            set(state().toError(*failure));
        std::rethrow_exception(thrown);
    }
}

QCoro::Task<> UserViewModel::goOnline() { co_await setOnlineStatus(true); }

QCoro::Task<> UserViewModel::goOffline() { co_await setOnlineStatus(false); }

QCoro::Task<> UserViewModel::updateMessageLock(bool hasLock, std::optional<Secret> code)
{
    const auto self = shared_from_this();
    const std::optional<UserProfileModel> held = heldProfile();
    if (!held)
        co_return;
    // copyWith() cannot clear a field, so the code is assigned to the copy directly. Turning the
    // lock off while "0123" is held must end with no code in the state and null in the column.
    UserProfileModel next = held->copyWith({.hasMessageLock = hasLock});
    // A lock that is off keeps no code (the column is null then).
    next.messageLockNumber = hasLock ? code : std::nullopt;
    const QJsonObject values{
        {QStringLiteral("has_message_lock"), hasLock},
        {QStringLiteral("message_lock_number"),
         next.messageLockNumber ? QJsonValue(next.messageLockNumber->reveal()) : QJsonValue()},
    };
    co_await write(*held, next, values);
}

QCoro::Task<> UserViewModel::updateGoogleCalendarStatus(bool enabled, std::optional<Secret> refreshToken)
{
    const auto self = shared_from_this();
    const std::optional<UserProfileModel> held = heldProfile();
    if (!held)
        co_return;
    UserProfileModel next = held->copyWith({.hasGoogleCalendarEnabled = enabled, .googleRefreshToken = refreshToken});
    const QJsonObject values{
        {QStringLiteral("has_google_calendar_enabled"), enabled},
        {QStringLiteral("google_calendar_refresh_token"),
         refreshToken ? QJsonValue(refreshToken->reveal()) : QJsonValue()},
    };
    co_await write(*held, next, values);
}

QCoro::Task<> UserViewModel::updateDonationSettings(std::optional<QString> name, bool enabled)
{
    const auto self = shared_from_this();
    const std::optional<UserProfileModel> held = heldProfile();
    if (!held)
        co_return;
    UserProfileModel next = held->copyWith({.hasBuyMeACoffee = enabled, .buyMeACoffeeName = name});
    const QJsonObject values{
        {QStringLiteral("has_buy_me_a_coffee"), enabled},
        {QStringLiteral("buy_me_a_coffee_name"), name ? QJsonValue(*name) : QJsonValue()},
    };
    co_await write(*held, next, values);
}

// Both follow calls only log their failures, so the refresh runs whatever became of them.
// isFollowing() also answers false when its check fails; followUser() then runs and leaves an
// existing follow as it is.
QCoro::Task<> UserViewModel::toggleFollowUser(QString otherId)
{
    const auto self = shared_from_this();
    // Held locally so that the same repository serves the check and the change that follows it.
    const std::shared_ptr<UserRepository> repository = userRepository_;
    const bool following = co_await repository->isFollowing(otherId);
    if (following) {
        vlog::info("팔로우 취소를 시도합니다.");
        co_await repository->unFollowUser(otherId);
    } else {
        vlog::info("팔로우를 시도합니다.");
        co_await repository->followUser(otherId);
    }
    if (mounted())
        co_await refreshProfile();
}

const state::Family<state::AsyncNotifierProvider<UserViewModel>, QString> usersProvider =
    state::AsyncNotifierProvider<UserViewModel>::family<QString>();

} // namespace vantorel::users
