#pragma once

#include "core/secret.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::backend {

// An account as the auth service describes it. Unset timestamps are absent.
struct User {
    QString id;
    QString aud;
    QString role;
    std::optional<QString> email;
    QString phone;
    std::optional<QDateTime> emailConfirmedAt;
    std::optional<QDateTime> confirmedAt;
    std::optional<QDateTime> confirmationSentAt;
    std::optional<QDateTime> recoverySentAt;
    std::optional<QDateTime> lastSignInAt;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    QJsonObject appMetadata;
    QJsonObject userMetadata;
    QJsonArray identities; // empty in the answer to a sign-up for an address that already has an account
    bool isAnonymous = false;

    // Throws vantorel::Error when "id" is missing or a field has the wrong kind.
    static User fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
};

// A signed-in session: the tokens and the user they belong to. The tokens are
// Secrets; toJson() writes them out for secure storage only.
struct Session {
    Secret accessToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;
    qint64 expiresAt = 0; // epoch seconds
    Secret refreshToken;
    User user;

    // expires_at when given, else the access token's exp, else now + expires_in.
    static Session fromJson(const QJsonObject& json);
    QJsonObject toJson() const;

    // Whether the access token has `seconds` or less left.
    bool expiresWithin(qint64 seconds) const;
};

enum class AuthEventKind { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated, PasswordRecovery };

// INITIAL_SESSION, SIGNED_IN, …: the names the event kinds are known and logged by.
QString authEventName(AuthEventKind kind);

struct AuthEvent {
    AuthEventKind kind = AuthEventKind::InitialSession;
    std::optional<Session> session; // the session after the event; none when signed out
};

// The answer to a sign-up: the user, and a session when no confirmation is needed.
struct AuthResponse {
    std::optional<User> user;
    std::optional<Session> session;

    // A session answer, a bare user, or neither.
    static AuthResponse fromJson(const QJsonValue& json);
};

struct SignUpOptions {
    QJsonObject data;        // the new account's user metadata
    QString emailRedirectTo; // where the confirmation link leads; empty: the project's site
};

// What updateUser changes; absent fields stay as they are. `data` is merged
// into the user metadata (a null value removes its key).
struct UserAttributes {
    std::optional<Secret> password;
    std::optional<QJsonObject> data;
};

// Which sessions signOut ends: all of the user's, this one, or all but this one.
enum class SignOutScope { Global, Local, Others };

} // namespace vantorel::backend
