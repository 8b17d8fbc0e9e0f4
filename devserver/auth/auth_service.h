#pragma once

#include "devserver/auth/auth_links.h"
#include "devserver/auth/auth_outbox.h"
#include "devserver/auth/auth_rate_limiter.h"
#include "devserver/auth/auth_sessions.h"
#include "devserver/auth/auth_users.h"
#include "devserver/auth/redirect_policy.h"
#include "devserver/dev_service.h"
#include "devserver/http_message.h"

#include <QHttpServerRequest>
#include <QStringList>
#include <optional>

namespace vantorel::devserver {

class DevServer;
struct AuthCall;

// /auth/v1: e-mail and password accounts in auth.users, confirmed and
// recovered through e-mailed links (implicit or PKCE), sessions with
// single-use refresh tokens, and HS256 access tokens signed by the server.
// Mail is never sent: every message goes to the outbox, which tests read
// through outbox() and developers through GET /auth/v1/_dev/outbox (service key only).
// Each request runs in one transaction of the server's connection. Guessing is
// held back by the configured AuthLimits: codes that die after a few wrong tries,
// and 429 for too many wrong passwords or codes per address and attempts per client.
class AuthService : public DevService {
public:
    explicit AuthService(DevServer& server);
    ~AuthService() override;

    static constexpr int minimumPasswordLength = 6;
    static constexpr int maximumPasswordBytes = 72; // bcrypt reads no further

    const AuthOutbox& outbox() const { return outbox_; }
    // Redirect URLs allowed besides the site URL's origin (entries may end in "*").
    void setRedirectUrls(const QStringList& urls) { redirects_.setAllowList(urls); }

private:
    HttpReply answer(const QHttpServerRequest& request);
    HttpReply dispatch(AuthCall& call);

    HttpReply signUp(AuthCall& call);
    HttpReply token(AuthCall& call);
    HttpReply passwordGrant(AuthCall& call);
    HttpReply refreshGrant(AuthCall& call);
    HttpReply pkceGrant(AuthCall& call);
    HttpReply recover(AuthCall& call);
    HttpReply followLink(AuthCall& call);
    HttpReply verifyToken(AuthCall& call);
    HttpReply logout(AuthCall& call);
    HttpReply getUser(AuthCall& call);
    HttpReply updateUser(AuthCall& call);
    HttpReply showOutbox(AuthCall& call);

    // The signed-in caller of /user and /logout, its session still open; throws AuthError.
    struct SignedIn {
        QString userId;
        QString sessionId;
    };
    SignedIn requireSignedIn(const AuthCall& call);

    // The session JSON with a fresh access token.
    QJsonObject sessionJson(const IssuedSession& session);
    // Mails a link of `kind` and records when; the message reaches the outbox on commit.
    void sendLink(const AuthUserRecord& user, const QString& kind, const QString& redirectTo, const std::optional<PkceChallenge>& pkce);
    std::optional<PkceChallenge> pkceChallenge(const QJsonObject& body) const;
    static void checkPasswordStrength(const Secret& password);
    // A password sign-in or a verify: counted against the client, and refused
    // with 429 when the client, or the address (`addressKey`, may be empty), is over its limit.
    void admitAttempt(const AuthCall& call, const QString& addressKey);
    void countFailure(const QString& addressKey);

    DevServer& server_;
    AuthUsers users_;
    AuthSessions sessions_;
    AuthLinks links_;
    RedirectPolicy redirects_;
    AuthRateLimiter clientAttempts_;
    AuthRateLimiter addressFailures_;
    AuthOutbox outbox_;
    QList<OutboxMessage> unsent_; // mails of the request under way
};

} // namespace vantorel::devserver
