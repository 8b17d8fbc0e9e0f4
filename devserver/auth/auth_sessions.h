#pragma once

#include "core/secret.h"

#include <QString>

namespace vantorel::devserver {

class Database;

// A session and the refresh token just issued for it.
struct IssuedSession {
    QString sessionId;
    QString userId;
    QString amrMethod;
    Secret refreshToken;
};

enum class LogoutScope { Global, Local, Others };

// Sessions and their single-use refresh tokens (auth.sessions, auth.refresh_tokens).
class AuthSessions {
public:
    explicit AuthSessions(Database& database) : database_(database) {}

    // A revoked token presented again this soon still refreshes (a client that
    // lost the answer to its refresh); later it ends the session.
    static constexpr int reuseIntervalSeconds = 10;

    IssuedSession start(const QString& userId, const QString& amrMethod);

    enum class Outcome { Refreshed, NotFound, AlreadyUsed };
    struct Refresh {
        Outcome outcome = Outcome::NotFound;
        IssuedSession session;
    };
    // Revokes the token and issues its child. A revoked token within the reuse
    // interval refreshes the session's active token instead; after it, the whole
    // session is revoked (the caller must commit that and answer AlreadyUsed).
    Refresh refresh(const Secret& refreshToken);

    bool exists(const QString& sessionId, const QString& userId);
    void end(LogoutScope scope, const QString& sessionId, const QString& userId);

private:
    Secret issueChild(qint64 parentId);

    Database& database_;
};

} // namespace vantorel::devserver
