/*
 * Relays plain HTTP requests over loopback once they carry the expected user and password. Each
 * accepted connection gets its own buffer in serve, which waits for a whole request, takes out the
 * headers meant for the proxy, and then either answers 407 or opens a socket to the named server.
 * A refused connection stays open for another try, while a relayed one ends when the server hangs
 * up.
 */
#include "support/fakes/fake_forward_proxy.h"

#include "core/error.h"

#include <QTcpSocket>
#include <QUrl>
#include <memory>

namespace vantorel::testing {

FakeForwardProxy::FakeForwardProxy(QString user, QString password, QObject* parent)
    : QObject(parent), expected_(user + QLatin1Char(':') + password)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw Error(QStringLiteral("The proxy fake cannot listen: ") + server_.errorString());
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = server_.nextPendingConnection())
            serve(client);
    });
}

void FakeForwardProxy::serve(QTcpSocket* client)
{
    // A request can arrive in fragments, so its bytes are gathered here; the lambda's copy of the
    // pointer keeps the buffer alive between signals.
    auto buffer = std::make_shared<QByteArray>();
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, this, [this, client, buffer] {
        *buffer += client->readAll();
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        for (QByteArray& line : lines)
            line = line.trimmed();
        qsizetype length = 0;
        QByteArray credentials;
        QList<QByteArray> kept;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            if (name == "proxy-authorization" && value.startsWith("Basic "))
                credentials = QByteArray::fromBase64(value.mid(6));
            else if (name != "proxy-connection" && name != "connection")
                kept.append(lines[i]);
        }
        // The head is parsed again on each readyRead until the body is complete, so nothing before
        // this point may record credentials or take bytes out of the buffer. With headEnd 100 and
        // Content-Length 20, 124 bytes are needed.
        if (buffer->size() < headEnd + 4 + length)
            return;
        const QByteArray body = buffer->mid(headEnd + 4, length);
        // Removing the request lets a retry after the 407 be read from the start of the buffer.
        buffer->remove(0, headEnd + 4 + length);
        if (!credentials.isEmpty())
            seen_.append(QString::fromUtf8(credentials));
        if (QString::fromUtf8(credentials) != expected_) {
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"fake\"\r\n"
                          "Content-Length: 0\r\n\r\n");
            return;
        }
        const QList<QByteArray> request = lines.first().split(' ');
        const QUrl target(QString::fromUtf8(request.value(1)));
        QByteArray upstreamRequest = request.value(0) + ' ' + target.path(QUrl::FullyEncoded).toUtf8()
                                     + (target.hasQuery() ? '?' + target.query(QUrl::FullyEncoded).toUtf8() : QByteArray())
                                     + " HTTP/1.1\r\n";
        for (const QByteArray& line : kept)
            upstreamRequest += line + "\r\n";
        // The answer's length is not parsed, so the server is asked to close; its disconnect marks
        // the end.
        upstreamRequest += "Connection: close\r\n\r\n" + body;
        ++forwarded_;
        // As a child of client, the upstream socket is deleted with it.
        auto* upstream = new QTcpSocket(client);
        connect(upstream, &QTcpSocket::connected, upstream, [upstream, upstreamRequest] { upstream->write(upstreamRequest); });
        connect(upstream, &QTcpSocket::readyRead, client, [upstream, client] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [upstream, client] {
            client->write(upstream->readAll());
            client->disconnectFromHost();
        });
        upstream->connectToHost(target.host(), quint16(target.port(80)));
    });
}

} // namespace vantorel::testing
