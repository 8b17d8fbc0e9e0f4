#pragma once

#include "backend/http_response.h"
#include "core/secret.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

namespace vantorel::backend {

class AuthClient;
class FunctionsClient;
class RealtimeClient;
class StorageClient;
class QueryBuilder;

struct RpcOptions {
    bool get = false; // GET with the arguments in the query (read-only functions)
};

// "The backend client": one per project URL and anon key. It holds the signed-in
// user's access token (set by the auth part) and sends every request with the
// shared headers: apikey, Authorization: Bearer <token, else the anon key>,
// X-Client-Info.
class BackendClient : public QObject {
    Q_OBJECT
public:
    BackendClient(QUrl projectUrl, Secret anonKey, QObject* parent = nullptr);
    ~BackendClient() override;

    const QUrl& projectUrl() const { return projectUrl_; }
    const Secret& anonKey() const { return anonKey_; }
    QNetworkAccessManager& network() { return *network_; }

    // The user's access token; empty when signed out. Emits accessTokenChanged when it changes.
    void setAccessToken(Secret token);
    const Secret& accessToken() const { return accessToken_; }

    // When set, asked before every request for the token to send (it may refresh
    // a session first); an empty answer sends the anon key.
    using TokenProvider = std::function<QCoro::Task<Secret>()>;
    void setAccessTokenProvider(TokenProvider provider);

    // The bearer the next request carries: the provider's token, the token, or the anon key.
    QCoro::Task<Secret> bearer();
    // The shared headers for a bearer.
    HeaderList headersFor(const Secret& bearer) const;

    // <projectUrl><path>[?query]: the address of a service path.
    QUrl urlFor(const QString& path, const QByteArray& query = {}) const;

    // Sends one request with the shared headers (the request's own headers win).
    // Any HTTP status is returned; only a failure to get an answer throws (BackendError, status 0:
    // code "network", or "invalid_request" for an address with "." or ".." segments).
    QCoro::Task<HttpResponse> send(BackendRequest request);

    // A REST query over a table or view.
    QueryBuilder from(const QString& table);
    // A procedure: POST /rest/v1/rpc/<name> with named arguments. Returns its JSON
    // (a scalar, an array of rows, or null for a function returning void).
    QCoro::Task<QJsonValue> rpc(const QString& name, const QJsonObject& args = {}, RpcOptions options = {});
    FunctionsClient& functions();
    // Objects in buckets: storage().from("avatars").upload(…).
    StorageClient& storage();
    // Accounts and the session: auth().signInWithPassword(…), auth().authStateChanges().
    AuthClient& auth();
    // Table streams and channels over the realtime socket: realtime().stream("notes", {…}).
    RealtimeClient& realtime();

signals:
    void accessTokenChanged();

private:
    QUrl projectUrl_;
    Secret anonKey_;
    Secret accessToken_;
    TokenProvider provider_;
    QNetworkAccessManager* network_;
    std::unique_ptr<FunctionsClient> functions_;
    std::unique_ptr<StorageClient> storage_;
    std::unique_ptr<RealtimeClient> realtime_;
    std::unique_ptr<AuthClient> auth_; // last, so it goes first and clears its token provider
};

} // namespace vantorel::backend
