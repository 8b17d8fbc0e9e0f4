// The transcript service client against a loopback fake of the service: the
// request it sends, the answers it takes and every failure giving none.

#include "features/command/service/youtube_transcript_client.h"
#include "support/fakes/fake_service.h"
#include "support/widgets/await.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace vantorel;
using testing::await;

class YouTubeTranscriptClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::FakeService> service;
    const QString link = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");

    void answer(int status, const QByteArray& body)
    {
        service = std::make_unique<testing::FakeService>();
        service->handleRaw("POST", "/transcript/chunked", [status, body](const testing::RecordedRequest&, QHttpServerResponder& r) {
            r.write(body, "application/json", QHttpServerResponder::StatusCode(status));
        });
        qputenv("TRANSCRIPT_SERVICE_BASE_URL", service->baseUrl().toUtf8());
    }

private slots:
    void requestAndAnswer()
    {
        answer(200, R"({"success":true,"video_id":"dQw4w9WgXcQ","original_url":"x","total_duration":300,"chunk_count":1,)"
                    R"("chunks":[{"text":"hello","start_time":65,"end_time":110.5}]})");
        const auto r = await(command::YouTubeTranscriptClient().extractYouTubeTranscript(link));
        QVERIFY(r.has_value());
        QCOMPARE(r->transcriptText(), QStringLiteral("[01:05 - 01:50] hello"));
        QCOMPARE(service->requests().size(), 1);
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
        QTest::newRow("chunk_count 3.0") << 200 << QByteArray(R"({"success":true,"chunk_count":3.0})");
        QTest::newRow("not an object") << 200 << QByteArray(R"([1])");
    }
    void failuresGiveNone()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        answer(status, body);
        QVERIFY(!await(command::YouTubeTranscriptClient().extractYouTubeTranscript(link)).has_value());
        QCOMPARE(service->requests().size(), 1);
    }

    void invalidLinksAreNeverSent()
    {
        answer(200, "{}");
        for (const QString& bad : {QString(), QStringLiteral("https://m.youtube.com/watch?v=dQw4w9WgXcQ"), QStringLiteral("dQw4w9WgXcQ")})
            QVERIFY(!await(command::YouTubeTranscriptClient().extractYouTubeTranscript(bad)).has_value());
        QVERIFY(service->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(YouTubeTranscriptClientTest)
#include "youtube_transcript_client_test.moc"
