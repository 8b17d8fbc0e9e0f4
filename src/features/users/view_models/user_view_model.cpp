#include "features/users/view_models/user_view_model.h"

#include "app/backend_instance.h"
#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "core/log.h"

namespace vantorel::users {

namespace {
const QString usersTable = QStringLiteral("users");
}

UserViewModel::UserViewModel(QString userId) : userId_(std::move(userId)) {}

QCoro::Task<QJsonObject> UserViewModel::build() { co_return QJsonObject(); }

QJsonObject UserViewModel::newProfileRow(const backend::User& user, const QString& userName)
{
    return QJsonObject{
        {QStringLiteral("id"), user.id},
        {QStringLiteral("email"), user.email.value_or(placeholderEmail)},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("real_name"), QString()},
        {QStringLiteral("phone_number"), QString()},
        {QStringLiteral("has_avatar"), false},
        {QStringLiteral("avatar_url"), QStringLiteral("undefined")},
        {QStringLiteral("has_message_lock"), false},
        {QStringLiteral("has_openai_key"), false},
        {QStringLiteral("has_anthropic_key"), false},
        {QStringLiteral("has_gemini_key"), false},
        {QStringLiteral("has_grok_key"), false},
        {QStringLiteral("has_openrouter_key"), false},
        {QStringLiteral("is_online"), true},
        {QStringLiteral("has_google_calendar_enabled"), false},
        {QStringLiteral("has_buy_me_a_coffee"), false},
    };
}

QCoro::Task<> UserViewModel::createUserProfile(backend::User user, QString userName)
{
    const auto self = shared_from_this();
    vlog::info("UserProfile 생성을 시도합니다. in User_view_model");
    setState(state().toLoading());
    const QJsonObject row = newProfileRow(user, userName);
    std::optional<Error> failure;
    try {
        co_await app::backendClient().from(usersTable).insert(row).execute();
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    if (!mounted())
        co_return;
    if (failure) {
        vlog::error("Create User Profile Error: ", failure->message());
        setState(state().toError(*failure));
        co_return;
    }
    setState(state::AsyncValue<QJsonObject>::data(row));
    vlog::info("User profile created successfully");
}

const state::Family<state::AsyncNotifierProvider<UserViewModel>, QString> usersProvider =
    state::AsyncNotifierProvider<UserViewModel>::family<QString>();

} // namespace vantorel::users
