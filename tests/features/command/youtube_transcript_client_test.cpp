// The transcript service client against a loopback fake of the service: the
// request it sends, the answers it takes and every failure giving none.

#include "features/command/service/youtube_transcript_client.h"
#include "support/fakes/fake_transcript_service.h"
#include "support/widgets/await.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace vantorel;
using testing::await;

// Runs the real client over HTTP and judges it from two sides: what it returns and what the fake
// recorded. One fake serves the whole run; its address goes into the environment before the first
// client is made, and init() resets it so that request counts start at zero in each test. A
// failure shows as an empty optional, so the tests also count requests to tell a refused link from
// a refused answer.
class YouTubeTranscriptClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeTranscriptService> service = std::make_unique<testing::FakeTranscriptService>();
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");

    void answer(int status, const QByteArray& body) { service->setAnswer(status, body); }

private slots:
    void initTestCase() { qputenv("TRANSCRIPT_SERVICE_BASE_URL", service->baseUrl().toUtf8()); }
    void init() { service->reset(); }

    // Integers and fractions as the service writes them.
    void requestAndAnswer()
    {
        // No answer is set here, so this reads the one the fake gives after reset().
        const auto r = await(command::YouTubeTranscriptClient().extractYouTubeTranscript(link));
        QVERIFY(r.has_value());
        QCOMPARE(r->videoId, QStringLiteral("dQw4w9WgXcQ"));
        QCOMPARE(r->totalDuration, 300.0);
        QCOMPARE(r->transcriptText(), QStringLiteral("[01:05 - 01:50] hello\n\n[01:50 - 02:36] 두 번째 구간"));
        QCOMPARE(service->requests().size(), 1);
        // Compared as bytes, so the order of the keys and the form of the numbers count too.
        QCOMPARE(service->requests()[0].body,
                 QByteArray(R"({"url":"https://www.youtube.com/watch?v=dQw4w9WgXcQ","languages":["ko","en"],)"
                            R"("chunk_duration":45,"max_chunk_chars":1200,"min_chunk_chars":200})"));
        QCOMPARE(service->requests()[0].header("Accept"), QByteArray("application/json"));
    }

    void failuresGiveNone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("success false, no error") << 200 << QByteArray(R"({"success":false})");
        QTest::newRow("server error with detail") << 500 << QByteArray(R"({"detail":"x"})");
        QTest::newRow("server error, not JSON") << 500 << QByteArray("oops");
        // Success is true here, so it is the form 3.0 in an integer field that makes the answer
        // fail.
        QTest::newRow("chunk_count 3.0") << 200 << QByteArray(R"({"success":true,"chunk_count":3.0})");
        QTest::newRow("not an object") << 200 << QByteArray(R"([1])");
        QTest::newRow("stalled") << 0 << QByteArray();
    }
    void failuresGiveNone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        command::YouTubeTranscriptClient client;
        // Status 0 marks the stalled row; the short timeout keeps its wait to 200 ms.
        if (status == 0) {
            service->setStalled(true);
            client.timeout = std::chrono::milliseconds(200);
        } else {
            answer(status, body);
        }
        QVERIFY(!await(client.extractYouTubeTranscript(link)).has_value());
        // Exactly one request: the client did ask, and did not try again after the failure.
        QCOMPARE(service->requests().size(), 1);
    }

    void invalidLinksAreNeverSent()
    {
        for (const QString& bad : {QString(), QStringLiteral("https://m.youtube.com/watch?v=dQw4w9WgXcQ"), QStringLiteral("dQw4w9WgXcQ")})
            QVERIFY(!await(command::YouTubeTranscriptClient().extractYouTubeTranscript(bad)).has_value());
        QVERIFY(service->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(YouTubeTranscriptClientTest)
#include "youtube_transcript_client_test.moc"
