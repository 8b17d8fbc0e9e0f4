// Transcript answers read with exact number forms, the time format, the
// transcript text and the link check.

#include "core/error.h"
#include "features/command/models/youtube_transcript.h"

#include <QTest>

using namespace vantorel;
using command::YouTubeTranscriptResponse;

// Checks the transcript model without any network: JSON text goes through OrderedJson into the
// response type, whose chunks then become one text with formatted times. The same time format is
// also tested on its own, as is the link check that decides whether a link is acceptable. The
// tests share no state, so their order does not matter.
class YouTubeTranscriptTest : public QObject {
    Q_OBJECT

private slots:
    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "00:00";
        // Fractions are cut off, not rounded: 45.9 gives 45.
        QTest::newRow("45.9") << 45.9 << "00:45";
        QTest::newRow("125") << 125.0 << "02:05";
        // Minutes are not carried into hours: 3725 = 62 * 60 + 5 gives 62:05, and 6005 gives three
        // digits of minutes.
        QTest::newRow("3725") << 3725.0 << "62:05";
        QTest::newRow("6005") << 6005.0 << "100:05";
    }
    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(command::formatDuration(seconds), text);
    }

    void answerAndText()
    {
        // Times come as integers and as fractions, and the second chunk has no word_count; 110.5 s
        // reads as 01:50 both as an end and as a start.
        const auto r = YouTubeTranscriptResponse::fromJson(OrderedJson::fromJsonText(QByteArray(
            R"({"success":true,"video_id":"abcdefghijk","total_duration":300,"chunk_count":2,)"
            R"("chunks":[{"text":"hello","start_time":65,"end_time":110.5,"word_count":1},{"text":"bye","start_time":110.5,"end_time":130}]})")));
        QCOMPARE(r.videoId, QStringLiteral("abcdefghijk"));
        QCOMPARE(r.totalDuration, 300.0);
        QCOMPARE(r.chunks.size(), 2);
        QCOMPARE(r.transcriptText(), QStringLiteral("[01:05 - 01:50] hello\n\n[01:50 - 02:10] bye"));
        // Fields missing from the answer become empty strings instead of failing it.
        QVERIFY(r.language.isEmpty() && r.originalUrl.isEmpty());
    }

    void wrongTypesFail_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The value is whole, so it is the written form that must fail, which needs a reader that
        // keeps 3.0 apart from 3.
        QTest::newRow("chunk_count 3.0") << QByteArray(R"({"success":true,"chunk_count":3.0})");
        QTest::newRow("word_count 1.5") << QByteArray(R"({"chunks":[{"word_count":1.5}]})");
        QTest::newRow("success as text") << QByteArray(R"({"success":"true"})");
        QTest::newRow("video_id a number") << QByteArray(R"({"video_id":5})");
        QTest::newRow("chunk not an object") << QByteArray(R"({"chunks":[1]})");
        QTest::newRow("total_duration text") << QByteArray(R"({"total_duration":"300"})");
    }
    void wrongTypesFail()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(Error, YouTubeTranscriptResponse::fromJson(OrderedJson::fromJsonText(json)));
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("valid");
        QTest::newRow("watch") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ" << true;
        // Host, path and the name of the parameter match in either case.
        QTest::newRow("capitals") << "HTTPS://WWW.YOUTUBE.COM/WATCH?V=dQw4w9WgXcQ" << true;
        QTest::newRow("short") << "youtu.be/dQw4w9WgXcQ?t=3" << true;
        QTest::newRow("embed") << "http://youtube.com/embed/dQw4w9WgXcQ" << true;
        QTest::newRow("mobile host") << "https://m.youtube.com/watch?v=dQw4w9WgXcQ" << false;
        // The v parameter has to come first after the question mark.
        QTest::newRow("v not first") << "https://www.youtube.com/watch?list=x&v=dQw4w9WgXcQ" << false;
        QTest::newRow("bare id") << "dQw4w9WgXcQ" << false;
        QTest::newRow("short id") << "https://youtu.be/dQw4w9" << false;
        QTest::newRow("other path") << "https://www.youtube.com/shorts/dQw4w9WgXcQ" << false;
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(bool, valid);
        QCOMPARE(command::isValidYouTubeUrl(link), valid);
    }
};

QTEST_GUILESS_MAIN(YouTubeTranscriptTest)
#include "youtube_transcript_test.moc"
