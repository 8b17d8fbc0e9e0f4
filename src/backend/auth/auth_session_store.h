#pragma once

#include "backend/auth/auth_types.h"
#include "platform/secure_storage/secure_storage.h"

#include <QCoroTask>
#include <memory>
#include <optional>

namespace vantorel::backend {

// A PKCE verifier kept until its code is exchanged, and whether it was made for a recovery.
struct StoredVerifier {
    Secret verifier;
    bool recovery = false;
};

// Where the auth client keeps the session and the PKCE verifier: secure
// storage under one key per project (shared by every window of the user), or
// memory when none is given. A value that cannot be read as what it should be
// is removed and reads as nothing. Storage failures are logged and the
// session lives on in memory; the verifier keeps a copy in memory as well.
class AuthSessionStore {
public:
    explicit AuthSessionStore(QString sessionKey);

    void setStorage(std::shared_ptr<platform::SecureStorage> storage);
    const QString& sessionKey() const { return sessionKey_; }
    QString verifierKey() const;

    QCoro::Task<std::optional<Session>> loadSession();
    QCoro::Task<> saveSession(Session session);
    QCoro::Task<> removeSession();

    QCoro::Task<std::optional<StoredVerifier>> loadVerifier();
    QCoro::Task<> saveVerifier(StoredVerifier verifier);
    QCoro::Task<> removeVerifier();

    // The text stored for a verifier: a JSON string, "<verifier>/PASSWORD_RECOVERY" for a recovery.
    static Secret verifierText(const StoredVerifier& verifier);
    static std::optional<StoredVerifier> parseVerifier(const Secret& text);

private:
    QCoro::Task<std::optional<Secret>> read(QString key);
    QCoro::Task<> write(QString key, Secret value);
    QCoro::Task<> remove(QString key);

    QString sessionKey_;
    std::shared_ptr<platform::SecureStorage> storage_;
    std::optional<StoredVerifier> verifierCopy_;
};

} // namespace vantorel::backend
