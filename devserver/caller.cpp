/*
 * Works out who is making a request and with which role. resolveCaller first verifies the API key,
 * then an optional bearer token, and returns a Caller holding the role, claims and token of
 * whichever applies. context combines that role and those claims with the method, path and headers
 * of the request. Failures leave as CallerError with a reason.
 */
#include "devserver/caller.h"

#include "devserver/http_message.h"
#include "devserver/jwt.h"
#include "platform/http/loopback_http_server.h"

#include <QUrlQuery>

namespace vantorel::devserver {

CallerError::CallerError(Reason reason, QString message) : Error(std::move(message), QStringLiteral("auth")), reason_(reason) {}

// A caller known only by an API key has no user, so the id is empty even if the key's claims hold
// a "sub".
QString Caller::userId() const { return userToken ? claims.value(QStringLiteral("sub")).toString() : QString(); }

RequestContext Caller::context(const QHttpServerRequest& request) const
{
    RequestContext context;
    context.role = role;
    context.claims = claims;
    context.method = platform::LoopbackHttpServer::methodName(request);
    context.path = decodedPath(request);
    context.headers = lowerCasedHeaders(request);
    return context;
}

namespace {

QJsonObject verified(const Jwt& jwt, const QString& token, bool isKey)
{
    try {
        return jwt.verify(token);
    } catch (const JwtError& e) {
        // Every failure of a key gets the same answer; for a bearer token, expiry has a reason of
        // its own.
        if (isKey)
            throw CallerError(CallerError::Reason::InvalidApiKey, QStringLiteral("Invalid API key"));
        if (e.reason() == JwtError::Reason::Expired)
            throw CallerError(CallerError::Reason::ExpiredToken, QStringLiteral("JWT expired"));
        throw CallerError(CallerError::Reason::InvalidToken, e.message());
    }
}

} // namespace

Caller resolveCaller(const Jwt& jwt, const QHttpServerRequest& request)
{
    QString apiKey = QString::fromUtf8(header(request, "apikey")).trimmed();
    if (apiKey.isEmpty()) // the realtime socket carries it in the query
        apiKey = QUrlQuery(request.url()).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
    if (apiKey.isEmpty())
        throw CallerError(CallerError::Reason::MissingApiKey, QStringLiteral("No API key found in request"));
    const QJsonObject keyClaims = verified(jwt, apiKey, true);
    const QString keyRole = keyClaims.value(QStringLiteral("role")).toString();
    // A user's token can verify too, so the role is checked to keep it from serving as an API key.
    if (keyRole != QLatin1String("anon") && keyRole != QLatin1String("service_role"))
        throw CallerError(CallerError::Reason::InvalidApiKey, QStringLiteral("Invalid API key"));

    Caller caller;
    const QString authorization = QString::fromUtf8(header(request, "authorization")).trimmed();
    QString bearer;
    if (!authorization.isEmpty()) {
        if (!authorization.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
            throw CallerError(CallerError::Reason::InvalidToken, QStringLiteral("invalid authorization header"));
        // "Bearer " is 7 characters long, so "bearer abc" gives "abc". The scheme alone has lost
        // its space to trimmed() and was refused above.
        bearer = authorization.mid(7).trimmed();
    }
    // A client may repeat its API key as the bearer token; that is still a key and not a signed-in
    // user.
    if (bearer.isEmpty() || bearer == apiKey) {
        caller.role = keyRole;
        caller.claims = keyClaims;
        caller.token = Secret(apiKey);
        return caller;
    }
    caller.claims = verified(jwt, bearer, false);
    caller.role = caller.claims.value(QStringLiteral("role")).toString();
    caller.userToken = true;
    caller.token = Secret(bearer);
    // The role comes from the token's claims, so it must be one that requests may take before the
    // caller is handed on.
    if (!Database::isRequestRole(caller.role))
        throw CallerError(CallerError::Reason::RoleNotAllowed,
                          QStringLiteral("permission denied to set role \"%1\"").arg(caller.role));
    return caller;
}

} // namespace vantorel::devserver
