/*
 * Keeps login sessions and their refresh tokens in PostgreSQL. The client gets a random token in
 * plain form while the table gets its SHA-256 digest, so a presented token is found by hashing it
 * again. start opens a session with its first token; refresh locks the token's row, decides by its
 * revoked state and lets issueChild swap the old token for a new one. Deleting the session row
 * ends a login, since refresh joins on that row and exists looks for it.
 */
#include "devserver/auth/auth_sessions.h"

#include "devserver/auth/auth_crypto.h"
#include "devserver/database.h"

#include <QUuid>

namespace vantorel::devserver {

using authcrypto::randomToken;
using authcrypto::sha256Hex;

// Both rows come from one statement, so a session is not left without its first token if an insert
// fails.
IssuedSession AuthSessions::start(const QString& userId, const QString& amrMethod)
{
    Secret token = randomToken();
    const PgResult r = database_.exec(
        QStringLiteral("WITH s AS (INSERT INTO auth.sessions (user_id, amr_method) VALUES ($1::uuid, $2) RETURNING id, user_id) "
                       "INSERT INTO auth.refresh_tokens (token_digest, user_id, session_id) "
                       "SELECT $3, user_id, id FROM s RETURNING session_id::text"),
        {userId, amrMethod, sha256Hex(token.reveal())});
    return IssuedSession{r.text(0, 0), userId, amrMethod, std::move(token)};
}

// parentId must be the id of a stored token: user and session are copied from that row, and
// without it nothing is inserted. PostgreSQL runs the "touched" step even though nothing reads its
// result.
Secret AuthSessions::issueChild(qint64 parentId)
{
    Secret token = randomToken();
    database_.exec(QStringLiteral("WITH old AS (UPDATE auth.refresh_tokens SET revoked = true, revoked_at = now() "
                                  "WHERE id = $1 RETURNING id, user_id, session_id), "
                                  "touched AS (UPDATE auth.sessions SET refreshed_at = now(), updated_at = now() "
                                  "WHERE id IN (SELECT session_id FROM old)) "
                                  "INSERT INTO auth.refresh_tokens (token_digest, user_id, session_id, parent_id) "
                                  "SELECT $2, user_id, session_id, id FROM old"),
                   {QString::number(parentId), sha256Hex(token.reveal())});
    return token;
}

AuthSessions::Refresh AuthSessions::refresh(const Secret& refreshToken)
{
    // Needs an open transaction: the row lock then lasts through the writes below, and a second
    // refresh with the same token waits for the first.
    const PgResult r = database_.exec(
        QStringLiteral("SELECT t.id, t.revoked, coalesce(extract(epoch FROM now() - t.revoked_at), 0), "
                       "t.session_id::text, t.user_id::text, s.amr_method "
                       "FROM auth.refresh_tokens t JOIN auth.sessions s ON s.id = t.session_id "
                       "WHERE t.token_digest = $1 FOR UPDATE OF t"),
        {sha256Hex(refreshToken.reveal())});
    Refresh result;
    if (r.rows() == 0)
        return result;
    qint64 tokenId = r.text(0, 0).toLongLong();
    const bool revoked = r.text(0, 1) == QLatin1String("t");
    const double revokedFor = r.text(0, 2).toDouble();
    result.session = IssuedSession{r.text(0, 3), r.text(0, 4), r.text(0, 5), {}};

    if (revoked) {
        // A token revoked 10 seconds ago still refreshes, one revoked 25 seconds ago costs the
        // session. A missing revoked_at reads as 0, so it counts as recent.
        if (revokedFor > reuseIntervalSeconds) {
            database_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE id = $1::uuid"), {result.session.sessionId});
            result.outcome = Outcome::AlreadyUsed;
            return result;
        }
        // Refresh from the end of the chain, so the session keeps one active token.
        const PgResult active = database_.exec(QStringLiteral("SELECT id FROM auth.refresh_tokens WHERE session_id = $1::uuid "
                                                              "AND NOT revoked ORDER BY id DESC LIMIT 1"),
                                               {result.session.sessionId});
        // If token 7 was replaced by 8 and is presented again after 3 seconds, tokenId turns from
        // 7 to 8; issueChild then revokes 8 and inserts its child.
        if (active.rows() == 1)
            tokenId = active.text(0, 0).toLongLong();
    }
    result.session.refreshToken = issueChild(tokenId);
    result.outcome = Outcome::Refreshed;
    return result;
}

bool AuthSessions::exists(const QString& sessionId, const QString& userId)
{
    // Malformed text would fail at the uuid casts with an SQL error; here it means no such
    // session.
    if (QUuid::fromString(sessionId).isNull() || QUuid::fromString(userId).isNull())
        return false;
    const PgResult r = database_.exec(QStringLiteral("SELECT 1 FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid"),
                                      {sessionId, userId});
    return r.rows() == 1;
}

void AuthSessions::end(LogoutScope scope, const QString& sessionId, const QString& userId)
{
    switch (scope) {
    case LogoutScope::Global:
        database_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE user_id = $1::uuid"), {userId});
        break;
    // Because the user must match too, the id of another user's session deletes nothing.
    case LogoutScope::Local:
        database_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid"), {sessionId, userId});
        break;
    case LogoutScope::Others:
        database_.exec(QStringLiteral("DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid"), {userId, sessionId});
        break;
    }
}

} // namespace vantorel::devserver
