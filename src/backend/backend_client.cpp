/*
 * Sends the backend's HTTP requests through one network manager and hands out the service clients.
 * In send(), urlFor() builds the address, bearer() picks the token, headersFor() adds the shared
 * headers, and the finished reply is copied into an HttpResponse. Error statuses are returned as
 * they are, so callers such as rpc() check them and throw. The functions client is made with this
 * object, the storage, auth and realtime clients on first use.
 */
#include "backend/backend_client.h"

#include "backend/auth/auth_client.h"
#include "backend/backend_error.h"
#include "backend/functions/functions_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "backend/rest/filter_encoding.h"
#include "backend/storage/storage_client.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTimer>

namespace vantorel::backend {

namespace {
const QByteArray kClientInfo = "vantorel-cpp/0.1";
}

BackendClient::BackendClient(QUrl projectUrl, Secret anonKey, QObject* parent)
    : QObject(parent), projectUrl_(std::move(projectUrl)), anonKey_(std::move(anonKey)),
      network_(new QNetworkAccessManager(this)), functions_(std::make_unique<FunctionsClient>(*this))
{
    // A trailing slash would double the one every service path starts with.
    QString path = projectUrl_.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    projectUrl_.setPath(path);
}

// Defined here because the unique_ptr members need the complete service types to delete them, and
// the header only declares those.
BackendClient::~BackendClient() = default;

void BackendClient::setAccessToken(Secret token)
{
    // Setting the same token again emits nothing, so listeners run on real changes alone.
    if (token == accessToken_)
        return;
    accessToken_ = std::move(token);
    emit accessTokenChanged();
}

void BackendClient::setAccessTokenProvider(TokenProvider provider) { provider_ = std::move(provider); }

QCoro::Task<Secret> BackendClient::bearer()
{
    Secret token = accessToken_;
    // A provider's answer replaces accessToken_ even when it is empty; the request then carries
    // the anon key, not the token held here.
    if (provider_)
        token = co_await provider_();
    if (token.isEmpty())
        token = anonKey_; // a copy: GCC 12 moves from the operands of a conditional in co_return
    co_return token;
}

HeaderList BackendClient::headersFor(const Secret& bearer) const
{
    HeaderList headers;
    headers.emplaceBack("apikey", anonKey_.reveal().toUtf8());
    headers.emplaceBack("Authorization", "Bearer " + bearer.reveal().toUtf8());
    headers.emplaceBack("X-Client-Info", kClientInfo);
    return headers;
}

// The path must arrive percent-encoded where needed: a raw ? in it would begin the query. rpc()
// encodes the procedure name for this reason.
QUrl BackendClient::urlFor(const QString& path, const QByteArray& query) const
{
    QByteArray encoded = projectUrl_.toEncoded() + path.toUtf8();
    if (!query.isEmpty())
        encoded += '?' + query;
    return QUrl::fromEncoded(encoded, QUrl::TolerantMode); // a stray raw character is percent-encoded
}

QCoro::Task<HttpResponse> BackendClient::send(BackendRequest request)
{
    const QUrl url = urlFor(request.path, request.query);
    // The network layer resolves "." and ".." segments before sending, which would
    // send the request to another resource than the one named: refuse those here.
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    if (!url.isValid() || segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral("..")))
        throw BackendError(0, QStringLiteral("invalid_request"), QStringLiteral("Invalid request address: %1").arg(request.path));
    // Asked for after the address check, so a refused address does not run the provider.
    const Secret token = co_await bearer();
    QNetworkRequest http(url);
    // Without followRedirects a 3xx answer is returned to the caller as it is. With it, Qt still
    // refuses to go from https to http.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                      request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy : QNetworkRequest::ManualRedirectPolicy);
    const HeaderList shared = headersFor(token);
    for (const auto& [key, value] : shared)
        http.setRawHeader(key, value);
    // setRawHeader replaces a header of the same name, so this loop has to come second for the
    // request's own headers to win.
    for (const auto& [key, value] : request.headers)
        http.setRawHeader(key, value);

    // HEAD goes through head(): a custom verb would wait for a body the answer never has.
    QNetworkReply* sent = request.method == "HEAD" ? network_->head(http)
                          : request.body.isEmpty() && request.method == "GET"
                              ? network_->get(http)
                              : network_->sendCustomRequest(http, request.method, request.body);
    // Deletion is deferred because the coroutine may resume inside a signal of the reply, where
    // deleting the sender directly would crash. The deleter also runs when one of the throws below
    // leaves the function.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(sent, [](QNetworkReply* r) { r->deleteLater(); });
    if (request.idleTimeout.count() > 0) {
        // Restarted by every byte either way; when it runs out the reply is aborted.
        auto* idle = new QTimer(sent);
        // The timer is a child of the reply and goes away with it. An idleTimeout of zero or less
        // creates none, so the wait has no idle limit.
        idle->setSingleShot(true);
        idle->setInterval(request.idleTimeout);
        QObject::connect(idle, &QTimer::timeout, sent, [sent] {
            // Marked before abort(), which can finish the reply at once and resume the code below;
            // the mark is what tells a timeout from other failures.
            sent->setProperty("vantorelIdle", true);
            sent->abort();
        });
        QObject::connect(sent, &QNetworkReply::downloadProgress, idle, qOverload<>(&QTimer::start));
        QObject::connect(sent, &QNetworkReply::uploadProgress, idle, qOverload<>(&QTimer::start));
        idle->start();
    }
    co_await reply.get();
    // Checked before the status, since an aborted reply may already have one, such as 200, with
    // just part of its body. A timeout of 2500 ms is reported as 2.5 s.
    if (reply->property("vantorelIdle").toBool())
        throw BackendError(0, QStringLiteral("timeout"),
                           QStringLiteral("No data from the backend for %1 s").arg(request.idleTimeout.count() / 1000.0));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt reports 404 or 500 as a reply error too, so the test is for a status and not for the
    // error: no status means no HTTP answer came.
    if (!status.isValid())
        throw BackendError::network(QStringLiteral("Could not reach the backend: %1").arg(reply->errorString()));
    HttpResponse response;
    response.status = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.emplaceBack(pair.first, pair.second);
    response.body = reply->readAll();
    co_return response;
}

QueryBuilder BackendClient::from(const QString& table) { return QueryBuilder(this, table); }

QCoro::Task<QJsonValue> BackendClient::rpc(const QString& name, const QJsonObject& args, RpcOptions options)
{
    BackendRequest request;
    // Encoding turns a slash in the name into %2F, so the name stays one path segment.
    request.path = QStringLiteral("/rest/v1/rpc/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
    if (options.get) {
        request.method = "GET";
        // PostgREST takes the schema from Accept-Profile for reads and from Content-Profile for a
        // POST.
        request.headers = {{"Accept-Profile", "public"}};
        QList<std::pair<QString, QString>> items;
        // QJsonObject iterates in key order, so the same arguments give the same query whatever
        // order they were inserted in.
        for (auto it = args.constBegin(); it != args.constEnd(); ++it)
            items.append({it.key(), rest::argumentText(it.value())});
        request.query = rest::queryFromItems(items);
    } else {
        request.method = "POST";
        request.headers = {{"Content-Profile", "public"}, {"Content-Type", "application/json"}};
        request.body = QJsonDocument(args).toJson(QJsonDocument::Compact);
    }
    const HttpResponse response = co_await send(std::move(request));
    if (!response.ok())
        throw BackendError::fromResponse(response);
    const QJsonValue value = response.json();
    // An undefined value is turned into JSON null, so callers have a single form of "no result" to
    // test for.
    co_return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

FunctionsClient& BackendClient::functions() { return *functions_; }

StorageClient& BackendClient::storage()
{
    // Created once and then kept, so the reference returned stays valid as long as this client;
    // auth() and realtime() work the same way.
    if (!storage_)
        storage_ = std::make_unique<StorageClient>(*this);
    return *storage_;
}

AuthClient& BackendClient::auth()
{
    if (!auth_)
        auth_ = std::make_unique<AuthClient>(*this);
    return *auth_;
}

RealtimeClient& BackendClient::realtime()
{
    if (!realtime_)
        realtime_ = std::make_unique<RealtimeClient>(*this);
    return *realtime_;
}

} // namespace vantorel::backend
