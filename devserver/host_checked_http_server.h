#pragma once

#include "platform/http/loopback_http_server.h"

namespace vantorel::devserver {

// The server's HTTP port, answering only requests addressed to it: a Host of
// 127.0.0.1 or localhost (with this port, or none). A page of another site
// whose name a DNS answer pointed at 127.0.0.1 sends its own name and is
// refused (400) before any route sees the request, web-socket upgrades too.
class HostCheckedHttpServer : public platform::LoopbackHttpServer {
public:
    using LoopbackHttpServer::LoopbackHttpServer;

    bool isOwnHost(const QByteArray& host) const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void refuse(const QHttpServerRequest& request, QTcpSocket* socket);
};

} // namespace vantorel::devserver
