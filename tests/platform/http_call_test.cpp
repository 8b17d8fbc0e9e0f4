// The streamed call and the one-shot call on it, against a loopback fake:
// which failures are tried again and how long to wait, the time limits, the
// typed error of a non-2xx answer, and the base-address join.

#include "platform/http/http_call.h"
#include "platform/http/multipart_form.h"
#include "support/fakes/fake_service.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QTest>
#include <QTimer>

using namespace vantorel;
using platform::HttpCallError;
using platform::HttpCallRequest;
using platform::RetryPolicy;

namespace {

// One scripted reply of the fake. The /answers handler writes the headers in list order and adds
// Content-Length itself, so a script names only the others.
struct Answer {
    int status;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// Builds the error without any exchange, so that delays() can ask the retry policy directly. Left
// without headers, it carries no waiting hint from a server.
HttpCallError statusError(int status, platform::HttpHeaders headers = {}, QByteArray body = {})
{
    return HttpCallError(HttpCallError::Kind::Status, QStringLiteral("HTTP status %1").arg(status), status, std::move(headers),
                         std::move(body));
}

} // namespace

// Lets the answers travel as a data column of retries_data(). The macro specialises a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Answer)

class HttpCallTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeService> fake;
    // The handler takes from the front and falls back to 200 "ok" once the list is empty, so a
    // script lists only what comes before the success. init() does not clear it: a test has to use
    // up what it queues, or the next one is served the rest.
    QList<Answer> answers; // one per request, in turn
    // Keeps the responders of /silent alive, so their requests stay open with no byte written. A
    // responder can only be moved, hence the shared pointers.
    QList<std::shared_ptr<QHttpServerResponder>> silent;

    // Sets no method: the fake's routes are registered for POST, so the tests rely on that being
    // the default of a request.
    HttpCallRequest request(const QString& path)
    {
        HttpCallRequest r;
        r.url = fake->url(path);
        r.body = "{}";
        return r;
    }

private slots:
    void initTestCase()
    {
        fake = std::make_unique<testing::FakeService>();
        // The reply is written piece by piece in wire order, status line, headers, body, so that a
        // script can play any status with any header.
        fake->handleRaw("POST", "/answers", [this](const testing::RecordedRequest&, QHttpServerResponder& responder) {
            const Answer a = answers.isEmpty() ? Answer{200, {}, "ok"} : answers.takeFirst();
            responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(a.status));
            for (const auto& [k, v] : a.headers)
                responder.writeHeader(k, v);
            // Tells the client where the body ends, with 0 for an empty one; without it the end
            // would have to be marked by closing the connection.
            responder.writeHeader("Content-Length", QByteArray::number(a.body.size()));
            responder.writeBody(a.body);
        });
        fake->handleRaw("POST", "/silent", [this](const testing::RecordedRequest&, QHttpServerResponder& responder) {
            silent.append(std::make_shared<QHttpServerResponder>(std::move(responder)));
        });
    }

    // Runs before each test and each data row, so a count of requests covers that row alone
    // although the fake is shared.
    void init() { fake->clearRequests(); }

    // A form is made afresh for every attempt, so a retry sends it whole;
    // a single attempt hands a non-2xx answer back as a result.
    void multipartFormsAndSingleAttempts()
    {
        HttpCallRequest r = request("/answers");
        // Drops the "{}" that request() put in, since the form supplies the body here.
        r.body.clear();
        r.multipart = platform::multipartForm(
            platform::FormFilePart{"document", QStringLiteral("a.pdf"), "application/pdf", platform::PickedFile::fromBytes("a.pdf", "%PDF")},
            {{"model", "m"}});
        // The first attempt gets the 503 and empties the list, the second gets 200 "ok", which
        // makes the two requests counted below. The hint of 1 ms keeps the wait short.
        answers = {{503, {{"retry-after-ms", "1"}}, ""}};
        testing::await(platform::sendHttp(platform::outsideNetwork(), r));
        QCOMPARE(fake->requests().size(), 2);
        // Both attempts are checked alike: a form already read to its end by the first would leave
        // the second without its parts.
        for (const testing::RecordedRequest& sent : fake->requests()) {
            QVERIFY(sent.header("Content-Type").startsWith("multipart/form-data; boundary="));
            QVERIFY(sent.body.contains("name=\"document\"; filename=\"a.pdf\"") && sent.body.contains("%PDF"));
            // The blank line ends the headers of the part, and the value follows it directly.
            QVERIFY(sent.body.contains("name=\"model\"\r\n\r\nm\r\n"));
        }

        answers = {{404, {}, "gone"}};
        const platform::HttpResult missing = testing::await(platform::sendHttpOnce(platform::outsideNetwork(), request("/answers")));
        QCOMPARE(missing.head.status, 404);
        QCOMPARE(missing.body, QByteArray("gone"));
    }

    // An idle limit of 0: once the answer started, a pause does not end it.
    void noIdleLimit()
    {
        fake->handleRaw("POST", "/pausing", [this](const testing::RecordedRequest&, QHttpServerResponder& responder) {
            // The timer's lambda holds a share of the stream, which keeps the response open after
            // this handler has returned.
            auto stream = std::make_shared<platform::StreamedResponse>(std::move(responder), 200,
                                                                      QList<std::pair<QByteArray, QByteArray>>{});
            stream->write("a");
            // The pause of 400 ms is longer than the first limit of 200 ms, so the test also fails
            // if that limit still counts after the first byte.
            QTimer::singleShot(400, fake.get(), [stream] {
                stream->write("b");
                stream->finish();
            });
        });
        HttpCallRequest r = request("/pausing");
        r.timeouts = platform::HttpTimeouts{std::chrono::milliseconds(200), std::chrono::milliseconds(0)};
        QCOMPARE(testing::await(platform::sendHttpOnce(platform::outsideNetwork(), r)).body, QByteArray("ab"));
    }

    // Each script is served first and 200 "ok" after it, so a row expecting 200 needs one request
    // more than its script has answers.
    void retries_data()
    {
        QTest::addColumn<QList<Answer>>("script");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("status"); // of the result: 200, or the error's
        const QList<std::pair<QByteArray, QByteArray>> soon{{"retry-after-ms", "1"}};
        QTest::newRow("429 then ok") << QList<Answer>{{429, soon, "{}"}} << 2 << 200;
        QTest::newRow("503 twice then ok") << QList<Answer>{{503, soon, ""}, {503, soon, ""}} << 3 << 200;
        // The third answer is not tried again: by default a call makes one attempt and at most two
        // retries.
        QTest::newRow("503 three times") << QList<Answer>{{503, soon, ""}, {503, soon, ""}, {503, soon, "down"}} << 3 << 503;
        QTest::newRow("401 not retried") << QList<Answer>{{401, soon, "{\"error\":{\"message\":\"bad key\"}}"}} << 1 << 401;
        // The header settles the matter whatever the status: "false" ends the call after one
        // request, and "true" in the next row gets even a 400 repeated.
        QTest::newRow("x-should-retry false") << QList<Answer>{{500, {{"x-should-retry", "false"}}, ""}} << 1 << 500;
        QTest::newRow("x-should-retry true on 400")
            << QList<Answer>{{400, {{"x-should-retry", "true"}, {"retry-after-ms", "1"}}, ""}} << 2 << 200;
        // Same status and hint as the first row, but the error code in the body stops the retry,
        // so one request is made instead of two.
        QTest::newRow("quota spent")
            << QList<Answer>{{429, soon, "{\"error\":{\"code\":\"insufficient_quota\"}}"}} << 1 << 429;
    }
    void retries()
    {
        QFETCH(QList<Answer>, script);
        QFETCH(int, requests);
        QFETCH(int, status);
        answers = script;
        // A result and an error are both reduced to a status here, so one comparison after the try
        // block serves all rows.
        int got = 0;
        QByteArray errorBody;
        try {
            const platform::HttpResult result = testing::await(platform::sendHttp(platform::outsideNetwork(), request("/answers")));
            got = result.head.status;
            QCOMPARE(result.body, QByteArray("ok"));
        } catch (const HttpCallError& e) {
            got = e.status();
            errorBody = e.body();
            QCOMPARE(e.kind(), HttpCallError::Kind::Status);
        }
        QCOMPARE(got, status);
        QCOMPARE(fake->requests().size(), requests);
        if (status == 401)
            QCOMPARE(errorBody, QByteArray("{\"error\":{\"message\":\"bad key\"}}")); // read whole into the error
    }

    void delays()
    {
        // The fraction is cut off, 250.5 giving 250, while retry-after in the next line counts
        // seconds, 2 giving 2000 ms.
        QCOMPARE(RetryPolicy::delay(statusError(429, {{"retry-after-ms", "250.5"}}), 0), std::chrono::milliseconds(250));
        QCOMPARE(RetryPolicy::delay(statusError(429, {{"retry-after", "2"}}), 0), std::chrono::milliseconds(2000));
        for (int attempt : {0, 1, 5}) {
            const auto d = RetryPolicy::delay(statusError(503), attempt).count();
            // Without a hint the base doubles with each attempt and stops at 8000: attempt 0 gives
            // 500, attempt 1 gives 1000, and attempt 5 would give 16000 but is held at 8000.
            const double base = std::min(500.0 * (1 << attempt), 8000.0);
            // The wait may vary within the upper quarter of the base: 375 to 500 ms for attempt 0,
            // 6000 to 8000 ms for attempt 5.
            QVERIFY(d <= base && d >= base * 0.75);
        }
    }

    // No answer within the first-byte limit, or a pause past the idle limit: a time-out error.
    void timeLimits()
    {
        HttpCallRequest r = request("/silent");
        r.timeouts = platform::HttpTimeouts{std::chrono::milliseconds(200), std::chrono::milliseconds(200)};
        try {
            // With no retries allowed the first time-out reaches the test directly, after about
            // 200 ms.
            testing::await(platform::sendHttp(platform::outsideNetwork(), r, RetryPolicy{0}));
            QFAIL("no failure");
        } catch (const HttpCallError& e) {
            QCOMPARE(e.kind(), HttpCallError::Kind::Timeout);
            QCOMPARE(e.code(), QStringLiteral("timeout"));
        }
    }

    void refusedConnection()
    {
        HttpCallRequest r;
        // Nothing is expected to listen on port 1, so the connection fails before there is any
        // HTTP status to report.
        r.url = QUrl(QStringLiteral("http://127.0.0.1:1/x"));
        try {
            testing::await(platform::sendHttp(platform::outsideNetwork(), r, RetryPolicy{0}));
            QFAIL("no failure");
        } catch (const HttpCallError& e) {
            QCOMPARE(e.kind(), HttpCallError::Kind::Network);
        }
    }

    // However many slashes end the base, one is left at the join. The path /api/v1 must survive,
    // which plain URL resolution of "/chat/completions" would drop.
    void joinsBases()
    {
        for (const QString& base : {QStringLiteral("http://h/api/v1"), QStringLiteral("http://h/api/v1/"), QStringLiteral("http://h/api/v1//")})
            QCOMPARE(platform::joinUrl(base, QStringLiteral("/chat/completions")), QUrl(QStringLiteral("http://h/api/v1/chat/completions")));
    }
};

QTEST_MAIN(HttpCallTest)
#include "http_call_test.moc"
