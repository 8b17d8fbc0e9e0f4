#pragma once

#include "core/secret.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::users {

// One account's profile: the public columns of its users row and, for the
// owner only, the columns of its user_secrets row. The secret fields are
// Secrets so that no log line or label can print them; a profile read for
// another account leaves them absent.
struct UserProfileModel {
    QString id;
    QString email;
    QString userName;
    std::optional<QString> realName;
    std::optional<QString> phoneNumber;
    bool hasAvatar = false;
    std::optional<QString> avatarUrl; // "undefined" means no avatar
    bool hasMessageLock = false;
    std::optional<Secret> messageLockNumber; // digits as typed ("0123"); absent while the lock is off
    bool hasOpenaiKey = false;
    std::optional<Secret> openaiApiKey;
    bool hasAnthropicKey = false;
    std::optional<Secret> anthropicApiKey;
    bool hasGeminiKey = false;
    std::optional<Secret> geminiApiKey;
    bool hasGrokKey = false;
    std::optional<Secret> grokApiKey;
    bool hasOpenrouterKey = false;
    std::optional<Secret> openrouterApiKey;
    bool isOnline = false;
    bool hasGoogleCalendarEnabled = false;
    std::optional<Secret> googleRefreshToken; // column google_calendar_refresh_token
    bool hasBuyMeACoffee = false;
    std::optional<QString> buyMeACoffeeName;

    // id, email and user_name read as "" when absent or null, flags as false;
    // other fields stay absent when null. A value of another JSON kind throws
    // vantorel::Error naming the column.
    static UserProfileModel fromJson(const QJsonObject& row);
    // All 24 columns; absent fields are null.
    QJsonObject toJson() const;

    // The profile held when no row can be read: texts "", flags false.
    static UserProfileModel empty();

    // The columns of users (public) and of user_secrets (owner only).
    static const QStringList& publicColumns();
    static const QStringList& secretColumns();

    // Only these fields can change in a copy; an absent change keeps the
    // current value, so a copy never clears a field.
    struct Changes {
        std::optional<bool> hasMessageLock;
        std::optional<Secret> messageLockNumber;
        std::optional<bool> isOnline;
        std::optional<bool> hasGoogleCalendarEnabled;
        std::optional<Secret> googleRefreshToken;
        std::optional<bool> hasBuyMeACoffee;
        std::optional<QString> buyMeACoffeeName;
    };
    UserProfileModel copyWith(const Changes& changes) const;

    bool operator==(const UserProfileModel&) const = default;
};

} // namespace vantorel::users
