/*
 * Assembles the local backend and answers requests that match no route. The constructor sets the
 * request limits, lets installServices() add the services with their routes, and installs a JSON
 * 404 as the fallback; listening begins only in start(). The services share one Database and one
 * Jwt, which signs the project keys as well as user tokens, so a single secret stands behind them
 * all.
 */
#include "devserver/dev_server.h"

#include "core/log.h"
#include "devserver/http_message.h"

namespace vantorel::devserver {

namespace {
Secret secretOrRandom(const Secret& configured) { return configured.isEmpty() ? Jwt::randomSecret() : configured; }

// Refused as the bytes arrive: no request can make the server buffer more than this.
platform::RequestLimits requestLimits(const DevServerConfig& config)
{
    platform::RequestLimits limits;
    limits.maxRequestLine = 32 * 1024;
    limits.maxHeaderBytes = 32 * 1024;
    limits.maxHeaderCount = 100;
    // With the default sizes an upload may have 50 + 1 = 51 MiB and any other request 64 MiB. The
    // two numbers are copied because the lambda outlives this function.
    limits.maxBody = [upload = config.maxUploadBytes, other = config.maxBodyBytes](QByteArrayView method, QByteArrayView target) {
        // Uploads may carry a multipart form's framing around the object.
        const bool isUpload = (method == "POST" || method == "PUT") && target.startsWith("/storage/v1/object/");
        return isUpload ? upload + 1024 * 1024 : other;
    };
    return limits;
}
} // namespace

// The keys are signed with jwt_, so it must stay declared before them. With no configured secret
// they change on every run.
DevServer::DevServer(DevServerConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), jwt_(secretOrRandom(config_.jwtSecret)),
      anonKey_(jwt_.signKey(QStringLiteral("anon"))), serviceKey_(jwt_.signKey(QStringLiteral("service_role"))),
      database_(config_.pgConninfo)
{
    http_.setRequestLimits(requestLimits(config_));
    installServices(*this);
    http_.fallback([](const QHttpServerRequest&, QHttpServerResponder& responder) {
        send(responder, HttpReply::json(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("no Route matched with those values")}}));
    });
}

// Members are destroyed in reverse order of declaration, so the services go before the HTTP server
// and the database they use.
DevServer::~DevServer() = default;

quint16 DevServer::start()
{
    database_.connection(); // fail early when the database cannot be reached
    const quint16 port = http_.start(config_.port);
    vlog::info("[DevServer] listening on ", http_.baseUrl());
    return port;
}

Secret DevServer::mintAccessToken(const AccessTokenFields& fields) const
{
    return jwt_.sign(accessTokenClaims(fields, baseUrl() + QStringLiteral("/auth/v1")));
}

// The qualified name is needed: a plain resolveCaller would find this member.
Caller DevServer::resolveCaller(const QHttpServerRequest& request) const { return devserver::resolveCaller(jwt_, request); }

void DevServer::addService(std::unique_ptr<DevService> service) { services_.push_back(std::move(service)); }

std::optional<HttpReply> gatewayRefusal(const CallerError& error)
{
    switch (error.reason()) {
    case CallerError::Reason::MissingApiKey:
        return HttpReply::json(401, QJsonObject{{QStringLiteral("message"), error.message()},
                                                {QStringLiteral("hint"), QStringLiteral("No `apikey` request header or url param was found.")}});
    case CallerError::Reason::InvalidApiKey:
        return HttpReply::json(401, QJsonObject{{QStringLiteral("message"), error.message()}});
    default:
        return std::nullopt;
    }
}

} // namespace vantorel::devserver
