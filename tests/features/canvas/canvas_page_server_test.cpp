// The canvas page server on loopback, as the web view meets it: the page for
// "/" and "/index.html" whatever the method and query, the listed fonts, 404
// for everything else (".." paths among them) with the same four headers, one
// port per server, the port closed once the server is gone, and no server
// without a page.

#include "core/error.h"
#include "features/canvas/services/canvas_page_server.h"
#include "support/backend/raw_http.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace vantorel;
using canvas::CanvasPageServer;
using testing::rawHttpExchange;

namespace {

// The title is three Hangul syllables, nine bytes in UTF-8, so a body that was recoded or cut at
// the character count would no longer compare equal.
const QByteArray kPage = QByteArrayLiteral("<!DOCTYPE html><title>캔버스</title>");
const QByteArray kFont = QByteArrayLiteral("wOF2-bytes");

// By default a failed QVERIFY returns from this helper only, so the test is marked as failed while
// the caller runs on. The file closes when the helper returns, which puts the bytes on disk before
// the next step.
void write(const QString& path, const QByteArray& bytes)
{
    // Opening a file for writing creates the file but no folders, and the listed font sits two
    // folders deep.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The target goes into the request line untouched, so ".." and "%2e%2e" reach the server as
// written instead of being resolved on the client side. The zero length gives POST and PUT an
// explicit empty body.
QByteArray request(const QByteArray& method, const QByteArray& target)
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Tells whether something listens on the port: a TCP connection within one second is enough, and
// no HTTP is sent.
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    return socket.waitForConnected(1000);
}

} // namespace

class CanvasPageServerTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // Declared after the folder and so destroyed before it: the server is gone by the time the
    // directory is deleted.
    std::unique_ptr<CanvasPageServer> server;

private slots:
    // Runs once before the tests, which share this server. The page must be written before the
    // server is built, since the constructor throws without one.
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        write(folder.filePath(QStringLiteral("index.html")), kPage);
        write(folder.filePath(QStringLiteral("fonts/Xiaolai/Xiaolai-Regular-01.woff2")), kFont);
        // Same bytes as the listed font but absent from fonts.txt, so its 404 comes from the list
        // and not from a missing file.
        write(folder.filePath(QStringLiteral("fonts/unlisted.woff2")), kFont);
        write(folder.filePath(QStringLiteral("fonts/fonts.txt")), QByteArrayLiteral("Xiaolai/Xiaolai-Regular-01.woff2\n"));
        server = std::make_unique<CanvasPageServer>(folder.path());
        QVERIFY(server->port() != 0);
        QCOMPARE(server->pageUrl(), QStringLiteral("http://127.0.0.1:%1/").arg(server->port()));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        const QByteArray html = "text/html; charset=utf-8";
        QTest::newRow("root") << QByteArray("GET") << QByteArray("/") << 200 << kPage << html;
        QTest::newRow("index with query") << QByteArray("GET") << QByteArray("/index.html?x=1") << 200 << kPage << html;
        QTest::newRow("post") << QByteArray("POST") << QByteArray("/") << 200 << kPage << html;
        QTest::newRow("put index") << QByteArray("PUT") << QByteArray("/index.html") << 200 << kPage << html;
        QTest::newRow("favicon") << QByteArray("GET") << QByteArray("/favicon.ico") << 404 << QByteArray("404 Not Found") << html;
        QTest::newRow("script") << QByteArray("GET") << QByteArray("/main.js") << 404 << QByteArray("404 Not Found") << html;
        QTest::newRow("listed font") << QByteArray("GET") << QByteArray("/fonts/Xiaolai/Xiaolai-Regular-01.woff2") << 200
                                     << kFont << QByteArray("font/woff2");
        QTest::newRow("unlisted font") << QByteArray("GET") << QByteArray("/fonts/unlisted.woff2") << 404
                                       << QByteArray("404 Not Found") << html;
        QTest::newRow("font list") << QByteArray("GET") << QByteArray("/fonts/fonts.txt") << 404
                                   << QByteArray("404 Not Found") << html;
        // Resolved, this path would name the existing page; the 404 shows that it is refused
        // rather than normalised.
        QTest::newRow("dot dot") << QByteArray("GET") << QByteArray("/fonts/../index.html") << 404
                                 << QByteArray("404 Not Found") << html;
        // Decoded and resolved, this would be the listed font, which answers 200 under its plain
        // path.
        QTest::newRow("encoded dot dot") << QByteArray("GET") << QByteArray("/fonts/%2e%2e/fonts/Xiaolai/Xiaolai-Regular-01.woff2")
                                         << 404 << QByteArray("404 Not Found") << html;
    }
    void answers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        const testing::RawHttpAnswer answer = rawHttpExchange(server->port(), request(method, target));
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.body, body);
        QCOMPARE(answer.headers.value("content-type"), type);
        QCOMPARE(answer.headers.value("access-control-allow-origin"), QByteArray("*"));
        QCOMPARE(answer.headers.value("access-control-allow-methods"), QByteArray("GET, POST, PUT, DELETE"));
        QCOMPARE(answer.headers.value("access-control-allow-headers"), QByteArray("Content-Type"));
    }

    void serversHaveTheirOwnPortsAndCloseThem()
    {
        auto second = std::make_unique<CanvasPageServer>(folder.path());
        QVERIFY(second->port() != server->port());
        QCOMPARE(rawHttpExchange(second->port(), request("GET", "/")).body, kPage);
        // Kept in a local because the server can't be asked once it has been reset.
        const quint16 port = second->port();
        QVERIFY(accepts(port));
        second.reset();
        QVERIFY(!accepts(port));
        // Closing one server must leave the other answering.
        QCOMPARE(rawHttpExchange(server->port(), request("GET", "/")).status, 200);
    }

    void noPageNoServer()
    {
        QTemporaryDir empty;
        QVERIFY_THROWS_EXCEPTION(Error, CanvasPageServer(empty.path()));
    }
};

QTEST_GUILESS_MAIN(CanvasPageServerTest)
#include "canvas_page_server_test.moc"
