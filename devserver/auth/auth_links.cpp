/*
 * Issues, checks and uses up the one-time tokens behind e-mailed links, together with the PKCE
 * flow states tied to them. issue() writes a token row, which useTokenHash() or useCode() later
 * deletes. If that row names a flow state, issueAuthCode() marks the state's code as handed out,
 * and exchange() trades the code and its verifier for the user. The link token and the typed code
 * are stored as digests, so their plain values leave only through IssuedLink. Methods that run
 * several statements count on the caller's open transaction to hold their row locks.
 */
#include "devserver/auth/auth_links.h"

#include "devserver/auth/auth_crypto.h"
#include "devserver/auth/auth_error.h"
#include "devserver/database.h"
#include "devserver/jwt.h"

#include <QUuid>

namespace vantorel::devserver {

using authcrypto::sha224Hex;
using authcrypto::sha256Hex;

namespace {
const QString kPkcePrefix = QStringLiteral("pkce_");
}

QString AuthLinks::tokenType(const QString& kind)
{
    if (kind == QLatin1String("signup"))
        return QStringLiteral("confirmation_token");
    if (kind == QLatin1String("recovery"))
        return QStringLiteral("recovery_token");
    // An unknown kind gives an empty type, which use() and useCode() take as "no such link"
    // without asking the database.
    return {};
}

namespace {
QString codeDigest(const QString& email, const QString& code) { return sha256Hex(email.toLower() + QLatin1Char(':') + code); }
} // namespace

IssuedLink AuthLinks::issue(const QString& userId, const QString& email, const QString& kind, const std::optional<PkceChallenge>& pkce)
{
    std::optional<QString> flowStateId;
    if (pkce) {
        // The auth code is made now but stays unusable: exchange() accepts it only after
        // issueAuthCode() has set auth_code_issued_at.
        const PgResult r = database_.exec(
            QStringLiteral("INSERT INTO auth.flow_state (user_id, auth_code, code_challenge, code_challenge_method, authentication_method) "
                           "VALUES ($1::uuid, $2, $3, $4, $5) RETURNING id::text"),
            {userId, QUuid::createUuid().toString(QUuid::WithoutBraces), pkce->challenge, pkce->method,
             kind == QLatin1String("signup") ? QStringLiteral("email/signup") : QStringLiteral("recovery")});
        flowStateId = r.text(0, 0);
    }
    IssuedLink link;
    link.code = authcrypto::otpCode();
    link.tokenHash = Secret(sha224Hex(authcrypto::randomToken().reveal()));
    // The prefix is part of the mailed token only. The digest stored below is taken from the bare
    // hash, so the link token and the token hash lead to the same row.
    link.linkToken = Secret(pkce ? kPkcePrefix + link.tokenHash.reveal() : link.tokenHash.reveal());
    // A user has one row per token type, so a second issue overwrites the first and its link and
    // code stop working. The update must reset failed_attempts and created_at itself, or the new
    // code would inherit the wrong tries and the age of the old one.
    database_.exec(QStringLiteral("INSERT INTO auth.one_time_tokens (user_id, token_type, token_digest, code_digest, flow_state_id, relates_to) "
                                  "VALUES ($1::uuid, $2, $3, $4, $5::uuid, lower($6)) "
                                  "ON CONFLICT (user_id, token_type) DO UPDATE SET token_digest = excluded.token_digest, "
                                  "code_digest = excluded.code_digest, failed_attempts = 0, "
                                  "flow_state_id = excluded.flow_state_id, relates_to = excluded.relates_to, created_at = now()"),
                   {userId, tokenType(kind), sha256Hex(link.tokenHash.reveal()), codeDigest(email, link.code.reveal()), flowStateId, email});
    return link;
}

std::optional<UsedLink> AuthLinks::use(const QString& tokenHash, const QString& kind)
{
    const QString type = tokenType(kind);
    if (type.isEmpty() || tokenHash.isEmpty())
        return std::nullopt;
    // Deleting and reading in one statement means that of two requests with the same token only
    // one gets the row. The age is a returned column, not a condition, so a token that is too old
    // is deleted as well.
    const PgResult r = database_.exec(
        QStringLiteral("DELETE FROM auth.one_time_tokens WHERE token_digest = $1 AND token_type = $2 "
                       "RETURNING user_id::text, flow_state_id::text, created_at > now() - make_interval(secs => $3)"),
        {sha256Hex(tokenHash), type, QString::number(limits_.codeLifetimeSeconds)});
    // PostgreSQL sends a true boolean as the text "t"; anything else here means the token was too
    // old.
    if (r.rows() == 0 || r.text(0, 2) != QLatin1String("t"))
        return std::nullopt;
    UsedLink used{r.text(0, 0), std::nullopt};
    if (!r.isNull(0, 1))
        used.flowStateId = r.text(0, 1);
    return used;
}

std::optional<UsedLink> AuthLinks::useTokenHash(const QString& tokenHash, const QString& kind)
{
    // "pkce_ab12" is looked up as "ab12", while a bare "ab12" passes unchanged.
    return use(tokenHash.startsWith(kPkcePrefix) ? tokenHash.mid(kPkcePrefix.size()) : tokenHash, kind);
}

CodeUse AuthLinks::useCode(const QString& email, const QString& code, const QString& kind)
{
    const QString type = tokenType(kind);
    if (email.isEmpty() || code.isEmpty() || type.isEmpty())
        return {};
    // The address's live links of this kind (one per account); each wrong code
    // counts against every one of them, and the last allowed wrong try ends them.
    const PgResult links = database_.exec(
        QStringLiteral("SELECT token_digest, coalesce(code_digest, '') FROM auth.one_time_tokens "
                       "WHERE relates_to = lower($1) AND token_type = $2 AND created_at > now() - make_interval(secs => $3) FOR UPDATE"),
        {email, type, QString::number(limits_.codeLifetimeSeconds)});
    // The default result is Unknown: with no live link there is nothing to count a wrong try
    // against.
    if (links.rows() == 0)
        return {};
    const QByteArray given = codeDigest(email, code).toLatin1();
    for (int row = 0; row < links.rows(); ++row) {
        if (sameBytes(links.text(row, 1).toLatin1(), given)) {
            const PgResult used = database_.exec(
                QStringLiteral("DELETE FROM auth.one_time_tokens WHERE token_digest = $1 RETURNING user_id::text, flow_state_id::text"),
                {links.text(row, 0)});
            // FOR UPDATE above locked the row for this transaction, so the delete still finds it
            // and row 0 can be read.
            CodeUse result{CodeOutcome::Used, UsedLink{used.text(0, 0), std::nullopt}};
            if (!used.isNull(0, 1))
                result.used.flowStateId = used.text(0, 1);
            return result;
        }
    }
    // Reached only when no live link matched. Counting must come before the delete: with a limit
    // of 3, the third wrong try raises the count to 3 and the next statement removes the row.
    database_.exec(QStringLiteral("UPDATE auth.one_time_tokens SET failed_attempts = failed_attempts + 1 "
                                  "WHERE relates_to = lower($1) AND token_type = $2"),
                   {email, type});
    database_.exec(QStringLiteral("DELETE FROM auth.one_time_tokens WHERE relates_to = lower($1) AND token_type = $2 AND failed_attempts >= $3"),
                   {email, type, QString::number(limits_.codeMaxFailures)});
    // Returned, not thrown, because an exception would make AuthService roll back the count just
    // written.
    return CodeUse{CodeOutcome::Wrong, {}};
}

QString AuthLinks::issueAuthCode(const QString& flowStateId)
{
    const PgResult r = database_.exec(QStringLiteral("UPDATE auth.flow_state SET auth_code_issued_at = now() WHERE id = $1::uuid "
                                                     "RETURNING auth_code"),
                                      {flowStateId});
    // Empty when the flow state no longer exists.
    return r.rows() == 1 ? r.text(0, 0) : QString();
}

void AuthLinks::dropFlowState(const QString& flowStateId)
{
    database_.exec(QStringLiteral("DELETE FROM auth.flow_state WHERE id = $1::uuid"), {flowStateId});
}

AuthLinks::Exchange AuthLinks::exchange(const QString& authCode, const QString& verifier)
{
    // A code exists only once its link was followed; before that it is not handed out.
    const PgResult r = database_.exec(
        QStringLiteral("SELECT id::text, user_id::text, code_challenge, code_challenge_method, authentication_method, "
                       "created_at < now() - make_interval(secs => $2) "
                       "FROM auth.flow_state WHERE auth_code = $1 AND auth_code_issued_at IS NOT NULL FOR UPDATE"),
        {authCode, QString::number(flowStateLifetimeSeconds)});
    // An unknown code and one whose link was not yet followed get the same answer.
    if (r.rows() == 0)
        throw AuthError(404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"));
    const QString id = r.text(0, 0);
    // The age runs from created_at, not from the moment the code was handed out.
    if (r.text(0, 5) == QLatin1String("t"))
        throw AuthError(422, QStringLiteral("flow_state_expired"), QStringLiteral("Flow state has expired"));
    if (!authcrypto::verifierMatches(r.text(0, 3), r.text(0, 2), verifier))
        throw AuthError(400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match previously saved code verifier"));
    // Only a matching verifier gets this far. Deleting the state makes the code single-use, and
    // the row lock keeps a parallel exchange from passing with the same code.
    dropFlowState(id);
    return Exchange{r.text(0, 1), r.text(0, 4)};
}

} // namespace vantorel::devserver
