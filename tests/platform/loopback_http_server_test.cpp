/*
 * Runs a loopback HTTP server against Qt's own network client and checks which handler a request
 * reaches, what that handler sees and what comes back. init() gives each test a fresh server and
 * client; the test then registers its routes, sends, and compares the finished reply. Replies
 * arrive only while the event loop turns, so tests wait through waitFor(), either inside fetch()
 * or, for streams and web sockets, directly after send() or open(). Streamed answers are held by
 * the test itself, which can thus write to them, end them or lose their peer after the handler has
 * returned.
 */
#include "core/error.h"
#include "platform/http/loopback_http_server.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <memory>

using namespace vantorel;
using platform::LoopbackHttpServer;
using platform::StreamedResponse;
using testing::waitFor;

namespace {

// Gives no status and so relies on the responder's default of 200.
void answer(QHttpServerResponder& responder, const QByteArray& text)
{
    responder.write(text, "text/plain");
}

} // namespace

class LoopbackHttpServerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LoopbackHttpServer> server;
    // Owns the replies it hands out, so they need no deleting in the tests and must not be used
    // after cleanup().
    std::unique_ptr<QNetworkAccessManager> client;

    // Returns at once with a reply that is usually still open, which the streaming tests need. The
    // path is appended to the base address as it is, so it starts with a slash and carries any
    // query already percent-encoded.
    QNetworkReply* send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                        const QList<std::pair<QByteArray, QByteArray>>& headers = {})
    {
        QNetworkRequest request(QUrl(server->baseUrl() + path));
        for (const auto& [key, value] : headers)
            request.setRawHeader(key, value);
        // Takes the verb as bytes, so PUT, PATCH and DELETE go the same way as GET.
        return client->sendCustomRequest(request, method, body);
    }

    // A reply that has finished, or null after a failure was recorded.
    QNetworkReply* fetch(const QByteArray& method, const QString& path, const QByteArray& body = {},
                         const QList<std::pair<QByteArray, QByteArray>>& headers = {})
    {
        QNetworkReply* reply = send(method, path, body, headers);
        // An error answer such as 404 finishes a reply too, so callers check the status
        // themselves; null means only that the wait ran out.
        if (!waitFor([reply] { return reply->isFinished(); }))
            return nullptr;
        return reply;
    }

private slots:
    void init()
    {
        server = std::make_unique<LoopbackHttpServer>();
        client = std::make_unique<QNetworkAccessManager>();
        // No port is asked for, so addresses can be built only after this, from baseUrl() or
        // port().
        QVERIFY(server->start() != 0);
        QVERIFY(server->baseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
    }

    void cleanup()
    {
        // The client goes first, so that replies still open are dropped while the server they talk
        // to exists.
        client.reset();
        server.reset();
    }

    // The routes these rows refer to are registered in routes(). The body column is compared for
    // status 200 only, which is why the 404 rows leave it empty.
    void routes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("exact") << QByteArray("GET") << "/exact" << 200 << QByteArray("get exact");
        QTest::newRow("method picks route") << QByteArray("POST") << "/exact" << 200 << QByteArray("post exact");
        QTest::newRow("query ignored") << QByteArray("GET") << "/exact?a=1" << 200 << QByteArray("get exact");
        // A pattern without a star matches the whole path, neither a deeper path nor, as in the
        // next row, a longer name.
        QTest::newRow("exact is not prefix") << QByteArray("GET") << "/exact/more" << 404 << QByteArray();
        QTest::newRow("longer name") << QByteArray("GET") << "/exactly" << 404 << QByteArray();
        // A known path with an unregistered method counts as unmatched and gives 404, not 405.
        QTest::newRow("no route for method") << QByteArray("PUT") << "/exact" << 404 << QByteArray();
        QTest::newRow("any method") << QByteArray("DELETE") << "/any" << 200 << QByteArray("any");
        QTest::newRow("prefix") << QByteArray("GET") << "/files/a/b.txt" << 200 << QByteArray("file /files/a/b.txt");
        // The star may stand for nothing at all.
        QTest::newRow("prefix itself") << QByteArray("GET") << "/files/" << 200 << QByteArray("file /files/");
        QTest::newRow("first match wins") << QByteArray("GET") << "/files/special" << 200 << QByteArray("file /files/special");
        // Registering a web-socket path creates no route for ordinary requests.
        QTest::newRow("plain request to web-socket path") << QByteArray("GET") << "/ws" << 404 << QByteArray();
        QTest::newRow("unknown") << QByteArray("GET") << "/nothing" << 404 << QByteArray();
    }
    void routes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server->route("GET", "/exact", [](auto&, auto& r) { answer(r, "get exact"); });
        // Written in lower case while the row sends "POST": the method of a route compares without
        // case.
        server->route("post", "/exact", [](auto&, auto& r) { answer(r, "post exact"); });
        server->route("*", "/any", [](auto&, auto& r) { answer(r, "any"); });
        // Echoes the path to show that a wildcard handler gets all of it, not just the part under
        // the star.
        server->route("GET", "/files/*", [](const QHttpServerRequest& q, auto& r) {
            answer(r, "file " + q.url().path().toUtf8());
        });
        server->route("GET", "/files/special", [](auto&, auto& r) { answer(r, "special"); });
        server->webSocketRoute("/ws");

        QNetworkReply* reply = fetch(method, path);
        QVERIFY(reply);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
        const QByteArray received = reply->readAll();
        if (status == 200) {
            QCOMPARE(received, body);
        } else {
            // The default fallback: a JSON message.
            QCOMPARE(QJsonDocument::fromJson(received).object().value("message").toString(), QStringLiteral("not found"));
        }
    }

    void fallbackAnswersUnmatched()
    {
        server->route("GET", "/known", [](auto&, auto& r) { answer(r, "known"); });
        // Replaces the default JSON 404. Answering 410 makes it certain that this handler replied
        // and not the default one.
        server->fallback([](const QHttpServerRequest& q, QHttpServerResponder& r) {
            r.write("fallback " + q.url().path().toUtf8(), "text/plain", QHttpServerResponder::StatusCode::Gone);
        });
        QNetworkReply* reply = fetch("GET", "/unknown");
        QVERIFY(reply);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 410);
        QCOMPARE(reply->readAll(), QByteArray("fallback /unknown"));
        // A path with a route must still bypass the fallback.
        reply = fetch("GET", "/known");
        QVERIFY(reply);
        QCOMPARE(reply->readAll(), QByteArray("known"));
    }

    void requestReachesHandler()
    {
        // Filled by the handler through references while fetch() waits, and compared only after
        // the reply has finished.
        QByteArray method, path, query, header, body;
        server->route("*", "/echo", [&](const QHttpServerRequest& q, QHttpServerResponder& r) {
            method = LoopbackHttpServer::methodName(q);
            path = q.url().path().toUtf8();
            // Full decoding turns %ED%95%9C into 한, %20 into a space and %2B into a plus sign,
            // giving "한 b+c".
            query = q.query().queryItemValue("q", QUrl::FullyDecoded).toUtf8();
            header = q.value("x-vantorel-test"); // names compare without case
            body = q.body();
            r.write(QHttpServerResponder::StatusCode::NoContent);
        });
        // Korean text makes the body multi-byte UTF-8, so a conversion on the way would show in
        // the byte comparison below.
        const QByteArray sent = QJsonDocument(QJsonObject{{"message", QStringLiteral("안녕하세요")}}).toJson();
        QNetworkReply* reply = fetch("PATCH", "/echo?q=%ED%95%9C%20b%2Bc", sent,
                                     {{"X-Vantorel-Test", "value 1"}, {"Content-Type", "application/json"}});
        QVERIFY(reply);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
        QCOMPARE(method, QByteArray("PATCH"));
        QCOMPARE(path, QByteArray("/echo"));
        QCOMPARE(query, QStringLiteral("한 b+c").toUtf8());
        QCOMPARE(header, QByteArray("value 1"));
        QCOMPARE(body, sent);
    }

    // The client sees the first event while the stream is still open, and the body
    // ends when the stream is finished.
    void streamedEventsArriveIncrementally()
    {
        // Shared with the handler so that the stream stays open after the handler returns and the
        // test can go on writing.
        std::shared_ptr<StreamedResponse> stream;
        server->route("GET", "/events", [&](auto&, QHttpServerResponder& r) {
            stream = std::make_shared<StreamedResponse>(std::move(r), 200,
                                                        QList<std::pair<QByteArray, QByteArray>>{{"Content-Type", "text/event-stream"}});
            // Framed as a server-sent event: "one" goes out as "data: one" followed by a blank
            // line.
            stream->writeEvent("one");
        });
        // fetch() would not do here, since the reply cannot finish before the test calls finish().
        QNetworkReply* reply = send("GET", "/events");
        QByteArray received;
        connect(reply, &QIODevice::readyRead, this, [&] { received += reply->readAll(); });

        QVERIFY(waitFor([&] { return received == "data: one\n\n"; }));
        QVERIFY(!reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/event-stream"));

        // Each line of the text gets its own "data: " prefix and a single blank line closes the
        // event, so the client still sees one event. write() in the next line adds no framing.
        stream->writeEvent("two\nlines");
        stream->write(": a comment\n\n");
        stream->finish();
        QVERIFY(waitFor([&] { return reply->isFinished(); }));
        // Picks up whatever arrived with the end of the reply and was not yet read by the slot.
        received += reply->readAll();
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(received, QByteArray("data: one\n\ndata: two\ndata: lines\n\n: a comment\n\n"));
        QVERIFY(!stream->isOpen());
        stream->writeEvent("after the end"); // nothing happens
    }

    // The server deletes the socket of a peer that left; the stream must notice
    // instead of writing through a dangling pointer.
    void streamOutlivesItsPeer()
    {
        std::shared_ptr<StreamedResponse> stream;
        server->route("GET", "/events", [&](auto&, QHttpServerResponder& r) {
            stream = std::make_shared<StreamedResponse>(std::move(r), 200, QList<std::pair<QByteArray, QByteArray>>{});
            stream->writeEvent("one");
        });
        QNetworkReply* reply = send("GET", "/events");
        // Waits for the first bytes, so that the abort cuts a stream known to be running.
        QVERIFY(waitFor([&] { return reply->bytesAvailable() > 0; }));
        reply->abort();
        QVERIFY(waitFor([&] { return !stream->isOpen(); }));
        // Deletions put off with deleteLater() may still be pending. Carrying them out now makes
        // sure the writes below meet a socket that is really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stream->writeEvent("into the void");
        stream->finish();
        QVERIFY(!stream->isOpen());
    }

    void throwingHandlerAnswers500AndServerLivesOn()
    {
        // Throws before anything is written to the responder; the server turns the text of the
        // error into the "message" of a JSON body with status 500.
        server->route("GET", "/fails", [](auto&, auto&) { throw Error(QStringLiteral("boom")); });
        server->route("GET", "/fine", [](auto&, auto& r) { answer(r, "fine"); });
        QNetworkReply* reply = fetch("GET", "/fails");
        QVERIFY(reply);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("message").toString(), QStringLiteral("boom"));
        // A second request shows that the exception ended one answer and not the server.
        reply = fetch("GET", "/fine");
        QVERIFY(reply);
        QCOMPARE(reply->readAll(), QByteArray("fine"));
    }

    void webSocketUpgradeOnlyOnItsRoute()
    {
        server->webSocketRoute("/ws");
        std::unique_ptr<QWebSocket> accepted;
        // The signal carries no socket: the slot has to fetch it, and the test then owns it.
        // Connected before open(), so the upgrade finds a receiver.
        connect(server.get(), &LoopbackHttpServer::newWebSocketConnection, this,
                [&] { accepted = server->nextPendingWebSocketConnection(); });

        QWebSocket socket;
        QString echoed;
        connect(&socket, &QWebSocket::textMessageReceived, this, [&](const QString& m) { echoed = m; });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server->port())));
        // The two ends get ready separately, and the echo below needs both.
        QVERIFY(waitFor([&] { return accepted && socket.state() == QAbstractSocket::ConnectedState; }));
        // The accepted socket is also the context object, so the connection ends with it. It has
        // to be in place before the client sends, or the message would go unanswered.
        connect(accepted.get(), &QWebSocket::textMessageReceived, accepted.get(),
                [&](const QString& m) { accepted->sendTextMessage(m + QStringLiteral("!")); });
        socket.sendTextMessage(QStringLiteral("안녕"));
        QVERIFY(waitFor([&] { return !echoed.isEmpty(); }));
        // The added "!" proves that the text went through the server's end.
        QCOMPARE(echoed, QStringLiteral("안녕!"));

        // Qt's own words when a handler refuses the upgrade.
        QTest::ignoreMessage(QtWarningMsg, "WebSocket received but no slots connected to "
                                           "QWebSocketServer::newConnection or request not handled");
        QWebSocket stray;
        bool refused = false;
        // A refused upgrade shows on the client as a disconnect without a connection before it.
        connect(&stray, &QWebSocket::disconnected, this, [&] { refused = true; });
        stray.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/elsewhere").arg(server->port())));
        QVERIFY(waitFor([&] { return refused; }));
        QVERIFY(stray.state() != QAbstractSocket::ConnectedState);
    }
};

QTEST_GUILESS_MAIN(LoopbackHttpServerTest)
#include "loopback_http_server_test.moc"
