#pragma once

#include "core/secret.h"

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::devserver {

class Database;

// The facts about an account that the auth endpoints decide on.
struct AuthUserRecord {
    QString id;
    QString email;
    bool confirmed = false;
    QJsonObject appMetadata;
    QJsonObject userMetadata;
};

// Accounts in auth.users. Addresses are kept in lower case; passwords as
// bcrypt hashes made by pgcrypto, at cost bcryptCost. Hashes of a lower cost
// (accounts made earlier) still verify, and are replaced at the next sign-in.
class AuthUsers {
public:
    static constexpr int bcryptCost = 12;

    explicit AuthUsers(Database& database) : database_(database) {}

    std::optional<AuthUserRecord> find(const QString& id);
    std::optional<AuthUserRecord> findByEmail(const QString& email);

    QString create(const QString& email, const Secret& password, const QJsonObject& metadata, bool confirmed);
    // A new sign-up for an address that was never confirmed takes the new password and metadata.
    void replaceUnconfirmed(const QString& id, const Secret& password, const QJsonObject& metadata);
    bool passwordMatches(const QString& id, const Secret& password);
    // After a sign-in with `password`: a hash weaker than a new one is made anew.
    void strengthenHash(const QString& id, const Secret& password);
    void setPassword(const QString& id, const Secret& password);
    void setUserMetadata(const QString& id, const QJsonObject& metadata);

    void confirmEmail(const QString& id);
    void markSignedIn(const QString& id);
    void markConfirmationSent(const QString& id);
    void markRecoverySent(const QString& id);

    // The user JSON of the protocol: unset timestamps left out, identities always present.
    QJsonObject json(const QString& id);
    // What a sign-up for an address that is already confirmed answers: a user
    // that does not exist (random id, no identities), so the answer does not
    // tell which addresses have accounts.
    static QJsonObject decoy(const QString& email, const QJsonObject& metadata);

private:
    std::optional<AuthUserRecord> one(const QString& where, const QString& value);
    void touch(const QString& column, const QString& id);

    Database& database_;
};

} // namespace vantorel::devserver
