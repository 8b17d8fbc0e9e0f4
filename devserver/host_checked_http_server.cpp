/*
 * Wraps the loopback server's two request hooks in a check of the Host header. A matching host
 * goes on to the base class; for another, handleRequest answers 400 itself, except that an upgrade
 * is declined there and gets its 400 from missingHandler.
 */
#include "devserver/host_checked_http_server.h"

#include "core/log.h"
#include "devserver/http_message.h"

namespace vantorel::devserver {

namespace {
bool isUpgrade(const QHttpServerRequest& request) { return !request.value("upgrade").isEmpty(); }
} // namespace

bool HostCheckedHttpServer::isOwnHost(const QByteArray& host) const
{
    // "LocalHost:54321" becomes "localhost" once the port is found equal to ours. A colon with no
    // number after it fails the conversion and is refused, and so is an empty Host.
    QByteArray name = host.trimmed().toLower();
    const qsizetype colon = name.lastIndexOf(':');
    if (colon >= 0) {
        bool ok = false;
        const uint port = name.mid(colon + 1).toUInt(&ok);
        if (!ok || port != this->port())
            return false;
        name.truncate(colon);
    }
    return name == "127.0.0.1" || name == "localhost";
}

bool HostCheckedHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (isOwnHost(request.value("host")))
        return LoopbackHttpServer::handleRequest(request, socket);
    if (isUpgrade(request))
        return false; // the upgrade is not taken; missingHandler answers
    refuse(request, socket);
    return true;
}

void HostCheckedHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Checked again because both declined upgrades and unrouted requests for our own host arrive
    // here.
    if (isOwnHost(request.value("host")))
        LoopbackHttpServer::missingHandler(request, socket);
    else
        refuse(request, socket);
}

void HostCheckedHttpServer::refuse(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // The client chooses this text, so at most 100 bytes of it reach the log.
    vlog::warn("[DevServer] refused a request for another host: ", request.value("host").left(100));
    QHttpServerResponder responder = makeResponder(request, socket);
    send(responder, HttpReply::json(400, QJsonObject{{QStringLiteral("message"), QStringLiteral("Host not allowed")}},
                                    {{"Connection", "close"}}));
}

} // namespace vantorel::devserver
