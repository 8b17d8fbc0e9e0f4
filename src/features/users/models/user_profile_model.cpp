/*
 * Converts a user's profile between its JSON row and the model, and names the row's columns.
 * fromJson() and toJson() use the same 24 keys, and publicColumns() and secretColumns() split
 * these into 17 and 7 with no overlap. A new column therefore has to be added to both conversions
 * and to exactly one of the lists. The lock number, the API keys and the refresh token are held in
 * Secret wrappers, made while reading and opened again only while writing JSON. Changes are made
 * on a copy through copyWith().
 */
#include "features/users/models/user_profile_model.h"

#include "core/json.h"
#include "core/row_fields.h"

namespace vantorel::users {

using fields::flag;
using fields::nullable;

namespace {

// For the columns the model holds as plain strings: when optString() finds no value, the field
// becomes an empty string, so the difference between absent and empty is lost here.
QString text(const QJsonObject& row, const QString& key) { return json::optString(row, key).value_or(QString()); }

// Keeps an absent value apart from a stored one: no string in the row gives nullopt, not a Secret
// around an empty text.
std::optional<Secret> secret(const QJsonObject& row, const QString& key)
{
    const std::optional<QString> value = json::optString(row, key);
    return value ? std::optional(Secret(*value)) : std::nullopt;
}

// Overload of fields::nullable for wrapped values, so toJson() can treat plain and secret fields
// alike. An unset value becomes JSON null, a set one its revealed text.
QJsonValue nullable(const std::optional<Secret>& value) { return value ? QJsonValue(value->reveal()) : QJsonValue(); }

} // namespace

// A row fetched with only the public columns is fine: the Secret fields then stay unset, while the
// has_ flags, which are public columns, are still read.
UserProfileModel UserProfileModel::fromJson(const QJsonObject& row)
{
    UserProfileModel p;
    p.id = text(row, QStringLiteral("id"));
    p.email = text(row, QStringLiteral("email"));
    p.userName = text(row, QStringLiteral("user_name"));
    p.realName = json::optString(row, QStringLiteral("real_name"));
    p.phoneNumber = json::optString(row, QStringLiteral("phone_number"));
    p.hasAvatar = flag(row, QStringLiteral("has_avatar"));
    p.avatarUrl = json::optString(row, QStringLiteral("avatar_url"));
    p.hasMessageLock = flag(row, QStringLiteral("has_message_lock"));
    p.messageLockNumber = secret(row, QStringLiteral("message_lock_number"));
    p.hasOpenaiKey = flag(row, QStringLiteral("has_openai_key"));
    p.openaiApiKey = secret(row, QStringLiteral("openai_api_key"));
    p.hasAnthropicKey = flag(row, QStringLiteral("has_anthropic_key"));
    p.anthropicApiKey = secret(row, QStringLiteral("anthropic_api_key"));
    p.hasGeminiKey = flag(row, QStringLiteral("has_gemini_key"));
    p.geminiApiKey = secret(row, QStringLiteral("gemini_api_key"));
    p.hasGrokKey = flag(row, QStringLiteral("has_grok_key"));
    p.grokApiKey = secret(row, QStringLiteral("grok_api_key"));
    p.hasOpenrouterKey = flag(row, QStringLiteral("has_openrouter_key"));
    p.openrouterApiKey = secret(row, QStringLiteral("openrouter_api_key"));
    p.isOnline = flag(row, QStringLiteral("is_online"));
    p.hasGoogleCalendarEnabled = flag(row, QStringLiteral("has_google_calendar_enabled"));
    p.googleRefreshToken = secret(row, QStringLiteral("google_calendar_refresh_token"));
    p.hasBuyMeACoffee = flag(row, QStringLiteral("has_buy_me_a_coffee"));
    p.buyMeACoffeeName = json::optString(row, QStringLiteral("buy_me_a_coffee_name"));
    return p;
}

// Writes each key even when its field is unset, with null as the value, so the set of keys does
// not depend on the profile. The result carries the secrets in plain text, so it needs the same
// care as the secrets themselves.
QJsonObject UserProfileModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("email"), email},
        {QStringLiteral("user_name"), userName},
        {QStringLiteral("real_name"), nullable(realName)},
        {QStringLiteral("phone_number"), nullable(phoneNumber)},
        {QStringLiteral("has_avatar"), hasAvatar},
        {QStringLiteral("avatar_url"), nullable(avatarUrl)},
        {QStringLiteral("has_message_lock"), hasMessageLock},
        {QStringLiteral("message_lock_number"), nullable(messageLockNumber)},
        {QStringLiteral("has_openai_key"), hasOpenaiKey},
        {QStringLiteral("openai_api_key"), nullable(openaiApiKey)},
        {QStringLiteral("has_anthropic_key"), hasAnthropicKey},
        {QStringLiteral("anthropic_api_key"), nullable(anthropicApiKey)},
        {QStringLiteral("has_gemini_key"), hasGeminiKey},
        {QStringLiteral("gemini_api_key"), nullable(geminiApiKey)},
        {QStringLiteral("has_grok_key"), hasGrokKey},
        {QStringLiteral("grok_api_key"), nullable(grokApiKey)},
        {QStringLiteral("has_openrouter_key"), hasOpenrouterKey},
        {QStringLiteral("openrouter_api_key"), nullable(openrouterApiKey)},
        {QStringLiteral("is_online"), isOnline},
        {QStringLiteral("has_google_calendar_enabled"), hasGoogleCalendarEnabled},
        {QStringLiteral("google_calendar_refresh_token"), nullable(googleRefreshToken)},
        {QStringLiteral("has_buy_me_a_coffee"), hasBuyMeACoffee},
        {QStringLiteral("buy_me_a_coffee_name"), nullable(buyMeACoffeeName)},
    };
}

// The optional fields assigned here hold an empty value instead of nothing, so a check for
// presence succeeds on them. Fields not named, such as messageLockNumber and the flags, keep the
// defaults of the model's declaration.
UserProfileModel UserProfileModel::empty()
{
    UserProfileModel p;
    p.realName = QString();
    p.phoneNumber = QString();
    p.avatarUrl = QString();
    p.openaiApiKey = Secret(QString());
    p.anthropicApiKey = Secret(QString());
    p.geminiApiKey = Secret(QString());
    p.grokApiKey = Secret(QString());
    p.openrouterApiKey = Secret(QString());
    p.googleRefreshToken = Secret(QString());
    p.buyMeACoffeeName = QString();
    return p;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The has_ flags belong here although the values they speak of are in secretColumns().
const QStringList& UserProfileModel::publicColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("email"),
        QStringLiteral("user_name"),
        QStringLiteral("real_name"),
        QStringLiteral("phone_number"),
        QStringLiteral("has_avatar"),
        QStringLiteral("avatar_url"),
        QStringLiteral("has_message_lock"),
        QStringLiteral("has_openai_key"),
        QStringLiteral("has_anthropic_key"),
        QStringLiteral("has_gemini_key"),
        QStringLiteral("has_grok_key"),
        QStringLiteral("has_openrouter_key"),
        QStringLiteral("is_online"),
        QStringLiteral("has_google_calendar_enabled"),
        QStringLiteral("has_buy_me_a_coffee"),
        QStringLiteral("buy_me_a_coffee_name"),
    };
    return columns;
}

// Holds the columns that fromJson() wraps in Secret; a column moved to the public list would be
// requested along with the ordinary profile data by whoever selects by that list.
const QStringList& UserProfileModel::secretColumns()
{
    static const QStringList columns{
        QStringLiteral("message_lock_number"),
        QStringLiteral("openai_api_key"),
        QStringLiteral("anthropic_api_key"),
        QStringLiteral("gemini_api_key"),
        QStringLiteral("grok_api_key"),
        QStringLiteral("openrouter_api_key"),
        QStringLiteral("google_calendar_refresh_token"),
    };
    return columns;
}

// Each test asks whether a change was given, not whether it is true: hasMessageLock given as false
// does switch the flag off in the copy, and one left out keeps the present value. A flag and its
// value are independent, so clearing hasMessageLock leaves messageLockNumber as it was unless that
// is given too. Only the seven fields below can be changed this way; the object itself is not
// touched.
UserProfileModel UserProfileModel::copyWith(const Changes& c) const
{
    UserProfileModel p = *this;
    if (c.hasMessageLock)
        p.hasMessageLock = *c.hasMessageLock;
    if (c.messageLockNumber)
        p.messageLockNumber = *c.messageLockNumber;
    if (c.isOnline)
        p.isOnline = *c.isOnline;
    if (c.hasGoogleCalendarEnabled)
        p.hasGoogleCalendarEnabled = *c.hasGoogleCalendarEnabled;
    if (c.googleRefreshToken)
        p.googleRefreshToken = *c.googleRefreshToken;
    if (c.hasBuyMeACoffee)
        p.hasBuyMeACoffee = *c.hasBuyMeACoffee;
    if (c.buyMeACoffeeName)
        p.buyMeACoffeeName = *c.buyMeACoffeeName;
    return p;
}

} // namespace vantorel::users
