#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTcpServer>

// A forward HTTP proxy on 127.0.0.1 that asks for Basic credentials: a request
// without the expected Proxy-Authorization gets 407 with a challenge; one with
// them is passed on (its absolute address made a path) to the server it names,
// and the answer passed back.
namespace vantorel::testing {

class FakeForwardProxy : public QObject {
public:
    FakeForwardProxy(QString user, QString password, QObject* parent = nullptr);

    quint16 port() const { return server_.serverPort(); }
    // "user:password" of every Proxy-Authorization header seen, decoded.
    const QList<QString>& credentialsSeen() const { return seen_; }
    int forwarded() const { return forwarded_; }

private:
    void serve(QTcpSocket* client);

    QTcpServer server_;
    QString expected_;
    QList<QString> seen_;
    int forwarded_ = 0;
};

} // namespace vantorel::testing
