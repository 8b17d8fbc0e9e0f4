// The flows that go through a mail: sign-up with confirmation, recovery, and
// the verify endpoint that the mailed link (or a typed code) reaches.

#include "devserver/auth/auth_call.h"
#include "devserver/auth/auth_error.h"
#include "devserver/auth/auth_service.h"
#include "devserver/dev_server.h"

#include <QRegularExpression>
#include <QUrl>

namespace vantorel::devserver {

namespace {

bool looksLikeEmail(const QString& email)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    return pattern.match(email).hasMatch();
}

// Form encoding of the redirect parameters: a space is "+".
QString formValue(const QString& value)
{
    // A literal plus is already %2B by now, so the replacement stays unambiguous: "a b+c" becomes
    // "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value)).replace(QStringLiteral("%20"), QStringLiteral("+"));
}

// Only values are encoded, so keys must already be fit for a URL. An empty value still leaves its
// key, as in "sb=".
QString formPairs(const QList<std::pair<QString, QString>>& pairs)
{
    QStringList parts;
    for (const auto& [key, value] : pairs)
        parts.append(key + QLatin1Char('=') + formValue(value));
    return parts.join(QLatin1Char('&'));
}

// The pairs must go before any fragment, or they would become part of it: "/x?a=1#top" with
// "code=9" gives "/x?a=1&code=9#top".
QString withQuery(const QString& url, const QString& pairs)
{
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    const QString base = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    return base + (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + pairs + fragment;
}

// Replaces a fragment the URL already has, since a URL can carry only one.
QString withFragment(const QString& url, const QString& pairs)
{
    const qsizetype hash = url.indexOf(QLatin1Char('#'));
    return (hash < 0 ? url : url.left(hash)) + QLatin1Char('#') + pairs;
}

// Status 303 makes the browser fetch the location with GET, whatever method brought it here.
HttpReply seeOther(const QString& location)
{
    HttpReply reply = HttpReply::empty(303);
    reply.headers.emplaceBack("Location", location.toUtf8());
    return reply;
}

// A link that cannot be used: the error goes in the fragment, and for a PKCE
// link in the query as well (a loopback listener never sees the fragment).
HttpReply linkRefused(const QString& redirectTo, bool pkce)
{
    const QString pairs = formPairs({{QStringLiteral("error"), QStringLiteral("access_denied")},
                                     {QStringLiteral("error_code"), QStringLiteral("otp_expired")},
                                     {QStringLiteral("error_description"), QStringLiteral("Email link is invalid or has expired")},
                                     {QStringLiteral("sb"), QString()}});
    // The query is added first and the fragment last, because withFragment drops whatever follows
    // an existing "#".
    return seeOther(withFragment(pkce ? withQuery(redirectTo, pairs) : redirectTo, pairs));
}

// Gives the sign-in method recorded when a session starts from a mail; kinds other than recovery
// count as "otp".
QString sessionMethod(const QString& kind) { return kind == QLatin1String("recovery") ? QStringLiteral("recovery") : QStringLiteral("otp"); }

} // namespace

// Reads and checks the request's fields before the first write to the users, so a request refused
// for its content leaves no account behind. After that the address is new, waiting for
// confirmation or already confirmed, and the configuration decides between an immediate session
// and a mail.
HttpReply AuthService::signUp(AuthCall& call)
{
    const QJsonObject body = call.body();
    // Lower case here and in the other flows, so one address finds the same account however it was
    // typed.
    const QString email = authbody::email(body).toLower();
    const Secret password(authbody::text(body, QStringLiteral("password")));
    const QJsonObject data = authbody::object(body, QStringLiteral("data")).value_or(QJsonObject());
    if (email.isEmpty())
        throw AuthError::validation(QStringLiteral("To signup, please provide your email"));
    if (!looksLikeEmail(email))
        throw AuthError::validation(QStringLiteral("Unable to validate email address: invalid format"));
    if (password.isEmpty())
        throw AuthError(422, QStringLiteral("validation_failed"), QStringLiteral("Signup requires a valid password"));
    checkPasswordStrength(password);
    const std::optional<PkceChallenge> pkce = pkceChallenge(body);
    const QString redirectTo = redirects_.resolve(call.param(QStringLiteral("redirect_to")));
    const bool autoConfirm = server_.config().autoConfirm;

    QString id;
    if (const std::optional<AuthUserRecord> existing = users_.findByEmail(email)) {
        // With auto-confirm a taken address is reported openly. Otherwise the answer is a 200 with
        // a decoy user built from the request, and no mail is sent and no record changed, so the
        // reply does not announce that the account exists.
        if (existing->confirmed) {
            if (autoConfirm)
                throw AuthError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
            return HttpReply::json(200, AuthUsers::decoy(email, data));
        }
        // Signing up again before confirming keeps the user id but takes the new password and
        // data.
        id = existing->id;
        users_.replaceUnconfirmed(id, password, data);
    } else {
        id = users_.create(email, password, data, false);
    }

    // No mail is needed, so the user is confirmed and signed in at once; the redirect and PKCE
    // challenge go unused on this path.
    if (autoConfirm) {
        users_.confirmEmail(id);
        users_.markSignedIn(id);
        return HttpReply::json(200, sessionJson(sessions_.start(id, QStringLiteral("password"))));
    }
    // The record is looked up again after the write. The dereference relies on id naming a user
    // that was just found or created above.
    sendLink(*users_.find(id), QStringLiteral("signup"), redirectTo, pkce);
    return HttpReply::json(200, users_.json(id));
}

HttpReply AuthService::recover(AuthCall& call)
{
    const QJsonObject body = call.body();
    const QString email = authbody::email(body).toLower();
    if (email.isEmpty())
        throw AuthError::validation(QStringLiteral("Password recovery requires an email"));
    // The challenge and redirect are handled before the account lookup, so an error in them does
    // not depend on whether the address is known.
    const std::optional<PkceChallenge> pkce = pkceChallenge(body);
    const QString redirectTo = redirects_.resolve(call.param(QStringLiteral("redirect_to")));
    // The same answer whether or not the address has an account.
    if (const std::optional<AuthUserRecord> user = users_.findByEmail(email))
        sendLink(*user, QStringLiteral("recovery"), redirectTo, pkce);
    return HttpReply::json(200, QJsonObject());
}

// Handles the mailed link, and answers with a redirect in each case: an error, an auth code for a
// PKCE flow, or a whole session.
HttpReply AuthService::followLink(AuthCall& call)
{
    const QString token = call.param(QStringLiteral("token"));
    const QString kind = call.param(QStringLiteral("type"));
    const QString redirectTo = redirects_.resolve(call.param(QStringLiteral("redirect_to")));
    const std::optional<UsedLink> used = links_.useTokenHash(token, kind);
    // With no used link there is no flow to consult, so the token's prefix decides whether the
    // error goes in the query as well.
    if (!used)
        return linkRefused(redirectTo, token.startsWith(QLatin1String("pkce_")));
    // Done before the flows part, so a PKCE link confirms the address too, although that branch
    // starts no session here.
    users_.confirmEmail(used->userId);

    // The flow is the one the link was issued for, whatever its token looks like now.
    if (used->flowStateId) {
        // The redirect carries only a code, placed in the query where a listening server can read
        // it; the tokens themselves are not in this URL.
        const QString code = links_.issueAuthCode(*used->flowStateId);
        return seeOther(withQuery(redirectTo, formPairs({{QStringLiteral("code"), code}})));
    }
    users_.markSignedIn(used->userId);
    const QJsonObject session = sessionJson(sessions_.start(used->userId, sessionMethod(kind)));
    // Turns a numeric session field into decimal text for the URL; a missing field would read as
    // 0.
    const auto number = [&](const char* key) { return QString::number(session.value(QLatin1String(key)).toInteger()); };
    // The tokens travel in the fragment, which browsers do not send to the server of the redirect
    // target.
    return seeOther(withFragment(redirectTo, formPairs({{QStringLiteral("access_token"), session.value(QStringLiteral("access_token")).toString()},
                                                        {QStringLiteral("expires_at"), number("expires_at")},
                                                        {QStringLiteral("expires_in"), number("expires_in")},
                                                        {QStringLiteral("refresh_token"), session.value(QStringLiteral("refresh_token")).toString()},
                                                        {QStringLiteral("sb"), QString()},
                                                        {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                                        {QStringLiteral("type"), kind}})));
}

// Accepts either a token hash or an address with its typed code, and answers with the session as
// JSON instead of a redirect. When both are given the hash wins and the code is ignored.
HttpReply AuthService::verifyToken(AuthCall& call)
{
    const QJsonObject body = call.body();
    const QString kind = authbody::text(body, QStringLiteral("type"));
    const QString tokenHash = authbody::text(body, QStringLiteral("token_hash"));
    const QString email = authbody::email(body).toLower();
    const QString code = authbody::text(body, QStringLiteral("token")).trimmed();
    if (kind.isEmpty())
        throw AuthError::validation(QStringLiteral("Verify requires a verification type"));
    if (tokenHash.isEmpty() && (email.isEmpty() || code.isEmpty()))
        throw AuthError::validation(QStringLiteral("Verify requires either a token or a token hash"));
    // Built once so that a wrong code and a bad hash get the same answer, which does not say what
    // was wrong.
    const AuthError refused(403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));

    std::optional<UsedLink> used;
    if (tokenHash.isEmpty()) {
        // Failures are counted under the address, so wrong codes for one mailbox add up. The
        // attempt has to be admitted before the code is tried.
        const QString addressKey = QStringLiteral("code:") + email;
        admitAttempt(call, addressKey);
        const CodeUse use = links_.useCode(email, code, kind);
        if (use.outcome != CodeOutcome::Used) {
            countFailure(addressKey);
            // Answered, not thrown: the wrong try must be committed.
            return refused.reply(call.versioned);
        }
        used = use.used;
    } else {
        // No address key is passed and no failure is counted here, unlike with typed codes.
        admitAttempt(call, {});
        used = links_.useTokenHash(tokenHash, kind);
        if (!used)
            throw refused;
    }
    // The session is handed over directly below, so the pending PKCE flow will not be needed for a
    // code exchange.
    if (used->flowStateId) // the code was used in place of the link
        links_.dropFlowState(*used->flowStateId);
    users_.confirmEmail(used->userId);
    users_.markSignedIn(used->userId);
    return HttpReply::json(200, sessionJson(sessions_.start(used->userId, sessionMethod(kind))));
}

} // namespace vantorel::devserver
