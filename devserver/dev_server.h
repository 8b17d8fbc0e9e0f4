#pragma once

#include "core/secret.h"
#include "devserver/access_token.h"
#include "devserver/caller.h"
#include "devserver/database.h"
#include "devserver/dev_server_config.h"
#include "devserver/dev_service.h"
#include "devserver/host_checked_http_server.h"
#include "devserver/http_message.h"
#include "devserver/jwt.h"
#include "platform/http/loopback_http_server.h"

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

namespace vantorel::devserver {

// The local backend: one HTTP port serving /rest/v1, /auth/v1, /storage/v1,
// /functions/v1 and the realtime socket over one PostgreSQL database. It
// answers only requests whose Host is its own address or localhost.
// Services register their routes on http() when they are constructed
// (see installServices in services.cpp) and reach the shared parts here.
class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(DevServerConfig config, QObject* parent = nullptr);
    ~DevServer() override;

    // Listens on 127.0.0.1 (config().port, 0 for a free one); returns the port.
    quint16 start();
    quint16 port() const { return http_.port(); }
    QString baseUrl() const { return http_.baseUrl(); }

    const DevServerConfig& config() const { return config_; }
    Database& database() { return database_; }
    const Jwt& jwt() const { return jwt_; }
    platform::LoopbackHttpServer& http() { return http_; }

    // The project keys of this run: JWTs with role anon / service_role.
    const Secret& anonKey() const { return anonKey_; }
    const Secret& serviceKey() const { return serviceKey_; }

    // A signed access token for a user, issued by this server, valid fields.lifetimeSeconds.
    Secret mintAccessToken(const AccessTokenFields& fields) const;

    // The caller of a request from its apikey and Authorization headers; throws CallerError.
    Caller resolveCaller(const QHttpServerRequest& request) const;

    void addService(std::unique_ptr<DevService> service);
    template <typename T>
    T* service() const
    {
        for (const auto& s : services_)
            if (auto* found = dynamic_cast<T*>(s.get()))
                return found;
        return nullptr;
    }

private:
    DevServerConfig config_;
    Jwt jwt_;
    Secret anonKey_;
    Secret serviceKey_;
    Database database_;
    HostCheckedHttpServer http_;
    std::vector<std::unique_ptr<DevService>> services_;
};

// Constructs every service of the server on `server`. One line per service.
void installServices(DevServer& server);

// The answer to a refused apikey, the same for every service (the gateway's);
// nullopt for token errors, which each service answers in its own shape.
std::optional<HttpReply> gatewayRefusal(const CallerError& error);

} // namespace vantorel::devserver
