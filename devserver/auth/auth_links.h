#pragma once

#include "core/secret.h"
#include "devserver/dev_server_config.h"

#include <QString>
#include <optional>

namespace vantorel::devserver {

class Database;

// The challenge of a PKCE request (/signup, /recover).
struct PkceChallenge {
    QString challenge;
    QString method; // s256 | plain
};

// What a new link carries: the token of the link ("pkce_" + hash in PKCE flow),
// the six-digit code and the hash a verify request may send instead. The hash
// is random, never derived from the code: guessing one tells nothing of the other.
struct IssuedLink {
    Secret linkToken;
    Secret code;
    Secret tokenHash;
};

// A one-time token that was just used up.
struct UsedLink {
    QString userId;
    std::optional<QString> flowStateId; // issued with a PKCE challenge
};

// What a typed code came to. A wrong code counts against the link, which dies
// at the limit of wrong tries: the caller must commit that, not roll it back.
enum class CodeOutcome { Used, Wrong, Unknown };
struct CodeUse {
    CodeOutcome outcome = CodeOutcome::Unknown;
    UsedLink used; // when Used
};

// The one-time tokens of e-mailed links (auth.one_time_tokens) and the PKCE
// flow states they may belong to (auth.flow_state). A link and its code live
// limits.codeLifetimeSeconds.
class AuthLinks {
public:
    AuthLinks(Database& database, const AuthLimits& limits) : database_(database), limits_(limits) {}

    static constexpr int flowStateLifetimeSeconds = 300;

    // kind: "signup" or "recovery". Replaces the user's earlier link of that kind.
    IssuedLink issue(const QString& userId, const QString& email, const QString& kind, const std::optional<PkceChallenge>& pkce);

    // The token of a link or a verify request, used up; nothing when it is
    // unknown, of another kind or too old.
    std::optional<UsedLink> useTokenHash(const QString& tokenHash, const QString& kind);
    CodeUse useCode(const QString& email, const QString& code, const QString& kind);

    // Marks the flow state's code as handed out (the link was followed) and returns it.
    QString issueAuthCode(const QString& flowStateId);
    void dropFlowState(const QString& flowStateId);

    struct Exchange {
        QString userId;
        QString authenticationMethod; // the amr method of the session
    };
    // Checks the code and verifier and uses the flow state up; throws AuthError
    // (flow_state_not_found, flow_state_expired, bad_code_verifier).
    Exchange exchange(const QString& authCode, const QString& verifier);

    static QString tokenType(const QString& kind); // confirmation_token | recovery_token | empty

private:
    std::optional<UsedLink> use(const QString& tokenHash, const QString& kind);

    Database& database_;
    AuthLimits limits_;
};

} // namespace vantorel::devserver
