/*
 * Turns the calls of the auth service into plain BackendRequest values and sends nothing itself.
 * Each public function puts its fields into a JSON body, if it has one, and hands it with a route,
 * a query and a bearer to request(), which adds the path prefix and the headers. The bearer set
 * here also replaces the shared Authorization header, because BackendClient::send applies a
 * request's own headers last.
 */
#include "backend/auth/auth_requests.h"

#include "backend/rest/filter_encoding.h"

#include <QJsonDocument>

namespace vantorel::backend::authrequests {

namespace {

// A null body leaves out both the content and its Content-Type. A pointer to an empty object still
// sends the two bytes "{}".
BackendRequest request(QByteArray method, const QString& route, QByteArray query, const Secret& bearer, const QJsonObject* body)
{
    BackendRequest r;
    r.method = std::move(method);
    r.path = QStringLiteral("/auth/v1/") + route;
    r.query = std::move(query);
    r.headers.emplaceBack("Authorization", "Bearer " + bearer.reveal().toUtf8());
    r.headers.emplaceBack("X-Supabase-Api-Version", "2024-01-01");
    if (body) {
        r.headers.emplaceBack("Content-Type", "application/json;charset=UTF-8");
        r.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    return r;
}

// With no target the query stays empty, so the parameter is left out rather than sent blank.
// Otherwise the target is encoded, so that an & or ? of its own stays part of the value.
QByteArray redirectQuery(const QString& redirectTo)
{
    return redirectTo.isEmpty() ? QByteArray() : "redirect_to=" + rest::percentEncode(redirectTo);
}

// Every e-mailed link of this client uses the PKCE code flow.
void addChallenge(QJsonObject& body, const QString& challenge)
{
    // The server gets the hash now and the verifier itself later, in exchangeCode; the two must
    // belong together or the exchange is refused. The method name has to match the SHA-256 used by
    // pkce::challengeFor.
    body.insert(QStringLiteral("code_challenge"), challenge);
    body.insert(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
}

const QString kSecurity = QStringLiteral("gotrue_meta_security");

} // namespace

BackendRequest signUp(const Secret& anonKey, const QString& email, const Secret& password, const SignUpOptions& options,
                      const QString& codeChallenge)
{
    QJsonObject body{{QStringLiteral("email"), email},
                     {QStringLiteral("password"), password.reveal()},
                     {QStringLiteral("data"), options.data},
                     {kSecurity, QJsonObject()}};
    addChallenge(body, codeChallenge);
    return request("POST", QStringLiteral("signup"), redirectQuery(options.emailRedirectTo), anonKey, &body);
}

BackendRequest signInWithPassword(const Secret& anonKey, const QString& email, const Secret& password)
{
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password.reveal()}, {kSecurity, QJsonObject()}};
    // The three token requests share this route; grant_type tells the server which body fields to
    // expect.
    return request("POST", QStringLiteral("token"), "grant_type=password", anonKey, &body);
}

BackendRequest refresh(const Secret& anonKey, const Secret& refreshToken)
{
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken.reveal()}};
    return request("POST", QStringLiteral("token"), "grant_type=refresh_token", anonKey, &body);
}

BackendRequest exchangeCode(const Secret& anonKey, const Secret& authCode, const Secret& verifier)
{
    const QJsonObject body{{QStringLiteral("auth_code"), authCode.reveal()}, {QStringLiteral("code_verifier"), verifier.reveal()}};
    return request("POST", QStringLiteral("token"), "grant_type=pkce", anonKey, &body);
}

BackendRequest recover(const Secret& anonKey, const QString& email, const QString& redirectTo, const QString& codeChallenge)
{
    QJsonObject body{{QStringLiteral("email"), email}, {kSecurity, QJsonObject()}};
    addChallenge(body, codeChallenge);
    return request("POST", QStringLiteral("recover"), redirectQuery(redirectTo), anonKey, &body);
}

BackendRequest updateUser(const Secret& accessToken, const UserAttributes& attributes)
{
    QJsonObject body;
    // Unset fields are not inserted, so the server can tell "unchanged" from "set to empty". With
    // neither field set the body is "{}".
    if (attributes.password)
        body.insert(QStringLiteral("password"), attributes.password->reveal());
    if (attributes.data)
        body.insert(QStringLiteral("data"), *attributes.data);
    return request("PUT", QStringLiteral("user"), {}, accessToken, &body);
}

BackendRequest getUser(const Secret& accessToken) { return request("GET", QStringLiteral("user"), {}, accessToken, nullptr); }

BackendRequest logout(const Secret& accessToken, SignOutScope scope)
{
    // Every value besides Global and Local ends up as "others", so a new enumerator needs its own
    // branch here.
    const QByteArray name = scope == SignOutScope::Global ? "global" : scope == SignOutScope::Local ? "local" : "others";
    return request("POST", QStringLiteral("logout"), "scope=" + name, accessToken, nullptr);
}

} // namespace vantorel::backend::authrequests
