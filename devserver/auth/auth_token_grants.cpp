// POST /auth/v1/token: the password, refresh_token and pkce grants.

#include "devserver/auth/auth_call.h"
#include "devserver/auth/auth_error.h"
#include "devserver/auth/auth_service.h"

namespace vantorel::devserver {

// The grant name must match exactly, including case. A missing or unknown one ends in the same 400
// error.
HttpReply AuthService::token(AuthCall& call)
{
    const QString grant = call.param(QStringLiteral("grant_type"));
    if (grant == QLatin1String("password"))
        return passwordGrant(call);
    if (grant == QLatin1String("refresh_token"))
        return refreshGrant(call);
    if (grant == QLatin1String("pkce"))
        return pkceGrant(call);
    throw AuthError(400, QStringLiteral("invalid_credentials"), QStringLiteral("unsupported_grant_type"));
}

// The checks run in a fixed order: attempt limit, password, confirmation, and only then the
// writes. A sign-in that is refused therefore leaves the account and its sessions as they were.
HttpReply AuthService::passwordGrant(AuthCall& call)
{
    const QJsonObject body = call.body();
    const QString email = authbody::email(body);
    const Secret password(authbody::text(body, QStringLiteral("password")));
    if (email.isEmpty())
        throw AuthError::validation(QStringLiteral("missing email or phone"));
    const QString addressKey = QStringLiteral("password:") + email.toLower();
    // Comes before the lookup, so a refused attempt does not reach the costly bcrypt comparison.
    admitAttempt(call, addressKey);
    const std::optional<AuthUserRecord> user = users_.findByEmail(email);
    // Unknown address and wrong password answer alike.
    if (!user || password.isEmpty() || !users_.passwordMatches(user->id, password)) {
        countFailure(addressKey);
        throw AuthError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
    }
    // Checked after the password, so that only someone who knows the password learns that the
    // address is unconfirmed.
    if (!user->confirmed)
        throw AuthError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
    // Needs the plain password, which is at hand only during a sign-in. A hash already at the
    // current cost is left as it is.
    users_.strengthenHash(user->id, password);
    users_.markSignedIn(user->id);
    return HttpReply::json(200, sessionJson(sessions_.start(user->id, QStringLiteral("password"))));
}

HttpReply AuthService::refreshGrant(AuthCall& call)
{
    const Secret refreshToken(authbody::text(call.body(), QStringLiteral("refresh_token")));
    if (refreshToken.isEmpty())
        throw AuthError::validation(QStringLiteral("refresh_token required"));
    const AuthSessions::Refresh refresh = sessions_.refresh(refreshToken);
    switch (refresh.outcome) {
    // Nothing was written for this outcome, so throwing loses no change, unlike the case below.
    case AuthSessions::Outcome::NotFound:
        throw AuthError(400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
    case AuthSessions::Outcome::AlreadyUsed:
        // Answered, not thrown: the revoked session must be committed.
        return AuthError(400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used"))
            .reply(call.versioned);
    case AuthSessions::Outcome::Refreshed:
        break;
    }
    return HttpReply::json(200, sessionJson(refresh.session));
}

HttpReply AuthService::pkceGrant(AuthCall& call)
{
    const QJsonObject body = call.body();
    const QString code = authbody::text(body, QStringLiteral("auth_code"));
    const QString verifier = authbody::text(body, QStringLiteral("code_verifier"));
    if (code.isEmpty() || verifier.isEmpty())
        throw AuthError::validation(QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
    // The exchange yields both the user and the way they authenticated; that method, not the word
    // pkce, is recorded on the new session.
    const AuthLinks::Exchange exchange = links_.exchange(code, verifier);
    users_.markSignedIn(exchange.userId);
    return HttpReply::json(200, sessionJson(sessions_.start(exchange.userId, exchange.authenticationMethod)));
}

} // namespace vantorel::devserver
