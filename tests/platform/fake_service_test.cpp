/*
 * Checks the scripted HTTP server that other tests use in place of real services, by sending it
 * requests over a real network client. Each test registers a route on the fake, sends a request,
 * waits in the event loop until the reply is finished, and then compares both ends: what the
 * client received and what the fake recorded. Covered are fixed JSON replies, handlers that
 * compute a reply, routes nobody registered, and event streams that are either scripted in full or
 * written to while open. Server and client are made anew for each test, so routes and recorded
 * requests never carry over.
 */
#include "support/fakes/fake_service.h"
#include "support/widgets/widget_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace vantorel;
using testing::FakeService;
using testing::JsonReply;
using testing::RecordedRequest;
using testing::waitFor;

Q_DECLARE_METATYPE(QJsonValue)

class FakeServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> fake;
    // Owns the replies it creates, which is why no test deletes one; they go when cleanup resets
    // it.
    std::unique_ptr<QNetworkAccessManager> client;

    // Takes the method as text, so one helper covers GET, POST and DELETE alike. The path is
    // appended directly to the base URL and must start with a slash. It returns at once; the
    // caller has to wait for the reply before reading it.
    QNetworkReply* send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                        const QList<std::pair<QByteArray, QByteArray>>& headers = {})
    {
        QNetworkRequest request(QUrl(fake->baseUrl() + pathAndQuery));
        for (const auto& [key, value] : headers)
            request.setRawHeader(key, value);
        return client->sendCustomRequest(request, method, body);
    }

    // Gives 0 as long as no response headers have arrived, because the attribute is then unset.
    static int status(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

private slots:
    // Runs before every test function, and before every data row of jsonBodies.
    void init()
    {
        fake = std::make_unique<FakeService>();
        client = std::make_unique<QNetworkAccessManager>();
    }

    void cleanup()
    {
        // The client goes first, so replies still open are dropped while the server is there.
        client.reset();
        fake.reset();
    }

    void recordsWhatTheClientSent()
    {
        // A status other than the usual 200 shows that the given code is really passed on.
        fake->replyJson("POST", "/v1/chat/completions", QJsonObject{{"id", "c1"}}, 201);
        const QByteArray body = R"({"model":"m","messages":[{"role":"user","content":"안녕"}]})";
        // The query holds the UTF-8 bytes of one Korean letter in percent form, %ED%95%9C, to
        // check that the recorded query decodes back to "한".
        QNetworkReply* reply = send("POST", "/v1/chat/completions?stream=false&q=%ED%95%9C", body,
                                    {{"Authorization", "Bearer sk-test"}, {"Content-Type", "application/json"}});
        QVERIFY(waitFor([&] { return reply->isFinished(); }));
        QCOMPARE(status(reply), 201);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object(), (QJsonObject{{"id", "c1"}}));

        QCOMPARE(fake->requests().size(), 1);
        const RecordedRequest& r = fake->requests().first();
        QCOMPARE(r.method, QByteArray("POST"));
        // The recorded path stops before the question mark; the query is kept apart from it.
        QCOMPARE(r.path, QStringLiteral("/v1/chat/completions"));
        QCOMPARE(r.query.queryItemValue("stream"), QStringLiteral("false"));
        QCOMPARE(r.query.queryItemValue("q", QUrl::FullyDecoded), QStringLiteral("한"));
        // The header was sent as "Authorization" and is asked for in lower case, so the lookup has
        // to ignore case. One that was not sent gives an empty value.
        QCOMPARE(r.header("authorization"), QByteArray("Bearer sk-test"));
        QCOMPARE(r.header("X-Absent"), QByteArray());
        QCOMPARE(r.json()["messages"][0]["content"].toString(), QStringLiteral("안녕"));
        QCOMPARE(fake->requestsTo("/v1/chat/completions").size(), 1);
        QCOMPARE(fake->requestsTo("/other").size(), 0);
    }

    void unknownRouteIs404AndRecorded()
    {
        QNetworkReply* reply = send("GET", "/missing");
        QVERIFY(waitFor([&] { return reply->isFinished(); }));
        // A missing route still gets a proper answer with a JSON body, so a test that forgot a
        // route can read the method and path in the message instead of running into a timeout.
        QCOMPARE(status(reply), 404);
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object().value("message").toString(),
                 QStringLiteral("no fake route for GET /missing"));
        QCOMPARE(fake->requestsTo("/missing").size(), 1);
    }

    // The bytes are compared exactly, so they also pin the compact form without spaces and the
    // text outside ASCII being sent as plain UTF-8. Text, numbers and null stand alone as whole
    // bodies, without an object or array around them.
    void jsonBodies_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << QByteArray(R"({"a":1})");
        QTest::newRow("array") << QJsonValue(QJsonArray{1, "두"}) << QByteArray(R"([1,"두"])");
        QTest::newRow("text") << QJsonValue(QStringLiteral("키")) << QByteArray(R"("키")");
        QTest::newRow("number") << QJsonValue(2.5) << QByteArray("2.5");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QByteArray("null");
        // Undefined and null are different cases: null is sent as the four bytes "null", undefined
        // as a body of length zero.
        QTest::newRow("no body") << QJsonValue(QJsonValue::Undefined) << QByteArray();
    }
    void jsonBodies()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, bytes);
        fake->replyJson("GET", "/value", value);
        QNetworkReply* reply = send("GET", "/value");
        QVERIFY(waitFor([&] { return reply->isFinished(); }));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), bytes);
    }

    void handlerSeesTheRequest()
    {
        // One handler takes any method and any path below /users/, so both requests further down
        // reach it and its reply depends on the request it is given.
        fake->handleJson("*", "/users/*", [](const RecordedRequest& r) {
            if (r.header("apikey").isEmpty())
                return JsonReply{QJsonObject{{"message", "no key"}}, 401, {}};
            return JsonReply{QJsonObject{{"path", r.path}, {"method", QString::fromLatin1(r.method)}}, 200,
                             {{"X-Request-Id", "r-1"}}};
        });
        QNetworkReply* refused = send("GET", "/users/u1");
        QNetworkReply* reply = send("DELETE", "/users/u2", {}, {{"apikey", "anon"}});
        // Both requests are under way at the same time, so each reply has to be matched to its own
        // request: 401 for the one without a key, 200 for the other.
        QVERIFY(waitFor([&] { return refused->isFinished() && reply->isFinished(); }));
        QCOMPARE(status(refused), 401);
        QCOMPARE(status(reply), 200);
        QCOMPARE(reply->rawHeader("X-Request-Id"), QByteArray("r-1"));
        QCOMPARE(QJsonDocument::fromJson(reply->readAll()).object(),
                 (QJsonObject{{"path", "/users/u2"}, {"method", "DELETE"}}));
    }

    void scriptedEventStream()
    {
        // A scripted stream sends its events and then ends by itself, which is why the reply can
        // finish without further calls.
        fake->replySse("POST", "/chat", {R"({"type":"text","content":"안"})", "[DONE]"});
        QNetworkReply* reply = send("POST", "/chat", R"({"message":"hi"})");
        QVERIFY(waitFor([&] { return reply->isFinished(); }));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("text/event-stream"));
        // Each event becomes "data: ", the text and an empty line; "[DONE]" is sent like any other
        // event.
        QCOMPARE(reply->readAll(), QByteArray("data: {\"type\":\"text\",\"content\":\"안\"}\n\ndata: [DONE]\n\n"));
        QCOMPARE(fake->requestsTo("/chat").first().json()["message"].toString(), QStringLiteral("hi"));
    }

    // A stream the test keeps writing to after the request was answered.
    void openEventStream()
    {
        // The handler writes one event and returns without finishing the stream, so the connection
        // stays open.
        fake->handleSse("GET", "/events", [](const RecordedRequest&, auto stream) { stream->writeEvent("first"); });
        QNetworkReply* reply = send("GET", "/events");
        QByteArray received;
        // readAll empties the reply, so the pieces are collected here as they come in. The last
        // comparison adds whatever is left unread at the end.
        connect(reply, &QIODevice::readyRead, this, [&] { received += reply->readAll(); });
        QVERIFY(waitFor([&] { return received == "data: first\n\n"; }));
        // Having the first event while the reply is unfinished proves that events are sent as they
        // are written, not held back until the stream ends.
        QVERIFY(!reply->isFinished());

        QCOMPARE(fake->streams().size(), 1);
        fake->streams().last()->writeEvent("second");
        // Without this the reply would never finish and the wait below would run out.
        fake->streams().last()->finish();
        QVERIFY(waitFor([&] { return reply->isFinished(); }));
        QCOMPARE(received + reply->readAll(), QByteArray("data: first\n\ndata: second\n\n"));
    }
};

// Only networking is involved, so a core application with its event loop is enough.
QTEST_GUILESS_MAIN(FakeServiceTest)
#include "fake_service_test.moc"
