/*
 * Receives the requests under /auth/v1/, resolves the caller, runs the matching handler in a
 * database transaction and turns whatever happens into a reply. answer() is the frame: it fills an
 * AuthCall, passes it to dispatch(), commits, and only then moves new mails to the outbox.
 * Handlers refuse by throwing AuthError, which rolls back their statements, while the rate limiter
 * counts live in memory and survive that. The connection and unsent_ are shared by the requests,
 * so one must finish before the next begins.
 */
#include "devserver/auth/auth_service.h"

#include "core/log.h"
#include "devserver/access_token.h"
#include "devserver/auth/auth_call.h"
#include "devserver/auth/auth_error.h"
#include "devserver/dev_server.h"

#include <QDate>
#include <QJsonArray>
#include <QUrl>

namespace vantorel::devserver {

namespace {

const QString kPrefix = QStringLiteral("/auth/v1/");

// The request's statements commit together or not at all.
class RequestTransaction {
public:
    explicit RequestTransaction(PgConnection& connection) : connection_(connection) { connection_.execScript(QStringLiteral("BEGIN")); }
    ~RequestTransaction()
    {
        // Still open means commit() was not reached, usually because a handler threw. The
        // rollback's own failure is only logged, since an exception leaving a destructor would end
        // the program.
        if (open_) {
            try {
                connection_.execScript(QStringLiteral("ROLLBACK"));
            } catch (const std::exception& e) {
                vlog::warn("[Auth] rollback failed: ", e.what());
            }
        }
    }
    void commit()
    {
        // Cleared before the COMMIT, so that if it fails the destructor does not send a ROLLBACK
        // after it.
        open_ = false;
        connection_.execScript(QStringLiteral("COMMIT"));
    }

private:
    PgConnection& connection_;
    bool open_ = true;
};

// Version 2024-01-01 or later selects the error shape with "code" and "message".
bool namesCurrentApi(const QByteArray& value)
{
    // An empty or malformed value gives an invalid date and so the legacy shape. "2024-01-01"
    // itself counts as current, "2023-12-31" does not.
    const QDate date = QDate::fromString(QString::fromLatin1(value.trimmed()), Qt::ISODate);
    return date.isValid() && date >= QDate(2024, 1, 1);
}

} // namespace

AuthService::AuthService(DevServer& server)
    : server_(server), users_(server.database()), sessions_(server.database()),
      links_(server.database(), server.config().authLimits), redirects_(server.config().siteUrl),
      clientAttempts_(server.config().authLimits.windowSeconds, server.config().authLimits.clientAttempts),
      addressFailures_(server.config().authLimits.windowSeconds, server.config().authLimits.addressFailures)
{
    // The handler captures this, so the service must live for as long as the server may call the
    // route.
    server_.http().route("*", kPrefix + QLatin1Char('*'), [this](const QHttpServerRequest& request, QHttpServerResponder& responder) {
        send(responder, answer(request));
    });
}

AuthService::~AuthService() = default;

HttpReply AuthService::answer(const QHttpServerRequest& request)
{
    // The route is what follows the prefix: "/auth/v1/token" becomes "token".
    AuthCall call{request, platform::LoopbackHttpServer::methodName(request), decodedPath(request).mid(kPrefix.size()), queryItems(request),
                  false, std::nullopt, std::nullopt};
    // Set before any handler runs, because the catch blocks below choose the error shape by it.
    call.versioned = namesCurrentApi(header(request, "x-supabase-api-version"));

    HttpReply reply;
    // A link is followed by a browser, which sends no key.
    const bool link = call.method == "GET" && call.route == QLatin1String("verify");
    std::optional<HttpReply> refused;
    if (!link) {
        try {
            call.caller = server_.resolveCaller(request);
        } catch (const CallerError& e) {
            // If the gateway has no refusal of its own, the request goes on without a caller and
            // the reason is kept, so that requireSignedIn() can name it where a sign-in is needed.
            refused = gatewayRefusal(e);
            call.bearerRefusal = e.reason();
        }
    }
    if (refused) {
        reply = *refused;
    } else {
        try {
            // Inside the try, so that a refusal becomes a reply, and before BEGIN, so that no
            // transaction is opened for it.
            call.refuseNulInQuery();
            RequestTransaction transaction(server_.database().connection());
            // A handler that throws is rolled back before the catch block runs, while one that
            // returns an error reply still commits. Work that must outlast a refusal, such as the
            // count of wrong codes, therefore needs a returned reply.
            reply = dispatch(call);
            transaction.commit();
            // Only after the commit: a mail from a request that was rolled back would carry a
            // token the database doesn't have.
            for (OutboxMessage& message : unsent_)
                outbox_.add(std::move(message));
        } catch (const AuthError& e) {
            reply = e.reply(call.versioned);
        } catch (const PgError& e) {
            // The SQL state and message go to the log; the client gets only the general text of
            // fromPg().
            vlog::error("[Auth] ", call.method, " ", kPrefix, call.route, " failed: ", e.sqlState(), " ", e.message());
            reply = AuthError::fromPg(e).reply(call.versioned);
        } catch (const std::exception& e) {
            vlog::error("[Auth] ", call.method, " ", kPrefix, call.route, " failed: ", e.what());
            reply = AuthError::unexpected().reply(call.versioned);
        }
        // Needed on failure too, or the next successful request would deliver the mails of this
        // one.
        unsent_.clear();
    }
    if (call.versioned)
        reply.headers.emplaceBack("X-Supabase-Api-Version", "2024-01-01");
    // Path only: queries and bodies carry tokens, codes and passwords.
    vlog::debug("[Auth] ", call.method, " ", kPrefix, call.route, " -> ", reply.status);
    return reply;
}

// Method and route must both match exactly. A known route with another method, such as DELETE on
// "user", also ends in the 404 below.
HttpReply AuthService::dispatch(AuthCall& call)
{
    const QString& r = call.route;
    const QByteArray& m = call.method;
    if (m == "POST" && r == QLatin1String("signup"))
        return signUp(call);
    if (m == "POST" && r == QLatin1String("token"))
        return token(call);
    if (m == "POST" && r == QLatin1String("recover"))
        return recover(call);
    if (m == "GET" && r == QLatin1String("verify"))
        return followLink(call);
    if (m == "POST" && r == QLatin1String("verify"))
        return verifyToken(call);
    if (m == "POST" && r == QLatin1String("logout"))
        return logout(call);
    if (m == "GET" && r == QLatin1String("user"))
        return getUser(call);
    if (m == "PUT" && r == QLatin1String("user"))
        return updateUser(call);
    if (m == "GET" && r == QLatin1String("_dev/outbox"))
        return showOutbox(call);
    throw AuthError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

QJsonObject AuthService::sessionJson(const IssuedSession& session)
{
    // The user is read again here, so the token carries the metadata as it stands in this
    // transaction, including changes the handler has just made.
    const std::optional<AuthUserRecord> user = users_.find(session.userId);
    if (!user)
        throw AuthError(403, QStringLiteral("user_not_found"), QStringLiteral("User not found"));
    AccessTokenFields fields;
    fields.userId = user->id;
    fields.email = user->email;
    fields.userMetadata = user->userMetadata;
    fields.appMetadata = user->appMetadata;
    fields.sessionId = session.sessionId;
    fields.amrMethod = session.amrMethod;
    fields.lifetimeSeconds = server_.config().accessTokenSeconds;
    // Built once and used twice: the token is signed from these claims, and expires_at is copied
    // from their "exp", so the two can't differ.
    const QJsonObject claims = accessTokenClaims(fields, server_.baseUrl() + QStringLiteral("/auth/v1"));
    return QJsonObject{
        {QStringLiteral("access_token"), server_.jwt().sign(claims).reveal()},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), fields.lifetimeSeconds},
        {QStringLiteral("expires_at"), claims.value(QStringLiteral("exp"))},
        {QStringLiteral("refresh_token"), session.refreshToken.reveal()},
        {QStringLiteral("user"), users_.json(user->id)},
    };
}

void AuthService::sendLink(const AuthUserRecord& user, const QString& kind, const QString& redirectTo,
                           const std::optional<PkceChallenge>& pkce)
{
    // This replaces the user's earlier link of the kind, so a repeated request leaves only the
    // newest mail usable.
    IssuedLink link = links_.issue(user.id, user.email, kind, pkce);
    if (kind == QLatin1String("signup"))
        users_.markConfirmationSent(user.id);
    else
        users_.markRecoverySent(user.id);
    // Encoding keeps the redirect in one parameter: "a?x=1&y=2" becomes "a%3Fx%3D1%26y%3D2", where
    // a bare "&" would end redirect_to early.
    const QString url = server_.baseUrl() + QStringLiteral("/auth/v1/verify?token=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(link.linkToken.reveal())) + QStringLiteral("&type=") + kind +
                        QStringLiteral("&redirect_to=") + QString::fromLatin1(QUrl::toPercentEncoding(redirectTo));
    unsent_.append(OutboxMessage{user.email, kind, Secret(url), link.code, link.tokenHash, redirectTo, QDateTime::currentDateTimeUtc()});
}

// Challenge and method must come together or not at all. The method is lowercased first, so "S256"
// is accepted and stored as "s256".
std::optional<PkceChallenge> AuthService::pkceChallenge(const QJsonObject& body) const
{
    const QString challenge = authbody::text(body, QStringLiteral("code_challenge"));
    const QString method = authbody::text(body, QStringLiteral("code_challenge_method")).toLower();
    if (challenge.isEmpty() && method.isEmpty())
        return std::nullopt; // implicit flow
    if (challenge.isEmpty() || method.isEmpty())
        throw AuthError::validation(QStringLiteral("PKCE flow requires code_challenge_method and code_challenge"));
    if (method != QLatin1String("s256") && method != QLatin1String("plain"))
        throw AuthError::validation(QStringLiteral("Unsupported PKCE code challenge method"));
    // Both ends are allowed. An s256 challenge is the 32-byte SHA-256 in unpadded base64url,
    // exactly 43 characters.
    if (challenge.size() < 43 || challenge.size() > 128)
        throw AuthError::validation(QStringLiteral("code challenge has to be between 43 and 128 characters"));
    return PkceChallenge{challenge, method};
}

void AuthService::admitAttempt(const AuthCall& call, const QString& addressKey)
{
    const QString client = call.client();
    // Checked before recording, so a refused attempt isn't counted and doesn't prolong the block.
    // With a client limit of 3, three attempts in the window pass and the fourth gets 429.
    if (clientAttempts_.exhausted(client) || (!addressKey.isEmpty() && addressFailures_.exhausted(addressKey)))
        throw AuthError(429, QStringLiteral("over_request_rate_limit"), QStringLiteral("Request rate limit reached"));
    // Each admitted attempt counts against the client, even if it later succeeds; the address is
    // charged only through countFailure().
    clientAttempts_.record(client);
}

// The count is kept in memory, so it stands even when the handler then throws and its transaction
// is rolled back.
void AuthService::countFailure(const QString& addressKey)
{
    if (!addressKey.isEmpty())
        addressFailures_.record(addressKey);
}

void AuthService::checkPasswordStrength(const Secret& password)
{
    // Measured in UTF-8 bytes, not characters: 40 times "é" is 80 bytes and is refused.
    if (password.reveal().toUtf8().size() > maximumPasswordBytes)
        throw AuthError(422, QStringLiteral("validation_failed"),
                        QStringLiteral("Password cannot be longer than %1 bytes").arg(maximumPasswordBytes));
    // Counted in code points, so an emoji that takes two QString units is one character: three of
    // them count as 3, not 6, and are too short.
    if (password.reveal().toUcs4().size() < minimumPasswordLength)
        throw AuthError(422, QStringLiteral("weak_password"),
                        QStringLiteral("Password should be at least %1 characters.").arg(minimumPasswordLength),
                        QJsonObject{{QStringLiteral("weak_password"), QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
}

AuthService::SignedIn AuthService::requireSignedIn(const AuthCall& call)
{
    // Must come first: a refused token leaves no caller, so the next check would answer 401 and
    // hide the real reason.
    if (call.bearerRefusal) {
        const bool expired = *call.bearerRefusal == CallerError::Reason::ExpiredToken;
        throw AuthError(403, QStringLiteral("bad_jwt"),
                        expired ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired")
                                : QStringLiteral("invalid JWT: unable to parse or verify signature"));
    }
    // A caller known without a user token, for example by an API key alone, is not signed in.
    if (!call.caller || !call.caller->userToken)
        throw AuthError(401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a valid Bearer token"));
    const QString userId = call.caller->userId();
    if (call.caller->role != QLatin1String("authenticated") || userId.isEmpty())
        throw AuthError(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid claim: missing sub claim"));
    // A signed token stays valid until it expires, even if the account or session has gone
    // meanwhile. Both are therefore looked up on each call, which is what makes a closed session
    // take effect at once.
    if (!users_.find(userId))
        throw AuthError(403, QStringLiteral("user_not_found"), QStringLiteral("User from sub claim in JWT does not exist"));
    const QString sessionId = call.caller->claims.value(QStringLiteral("session_id")).toString();
    if (!sessions_.exists(sessionId, userId))
        throw AuthError(403, QStringLiteral("session_not_found"), QStringLiteral("Session from session_id claim in JWT does not exist"));
    return SignedIn{userId, sessionId};
}

HttpReply AuthService::showOutbox(AuthCall& call)
{
    // The messages hold working links and codes in plain text, so a signed-in user's token is not
    // enough.
    if (!call.caller || call.caller->role != QLatin1String("service_role"))
        throw AuthError(403, QStringLiteral("not_admin"), QStringLiteral("The outbox is shown to the service key only"));
    QJsonArray messages;
    // With an empty address the whole outbox is listed, oldest first.
    for (const OutboxMessage& m : outbox_.messages(call.param(QStringLiteral("email"))))
        messages.append(m.toJson());
    return HttpReply::json(200, messages);
}

} // namespace vantorel::devserver
