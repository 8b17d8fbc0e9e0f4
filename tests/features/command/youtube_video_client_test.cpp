// The video-site client against a loopback fake of the site's oEmbed answers:
// ids from links, details by id, and the title and author a transcript's
// video gets (defaults when the lookup fails).

#include "core/error.h"
#include "features/command/service/youtube_transcript_client.h"
#include "features/command/service/youtube_video_client.h"
#include "support/fakes/fake_video_site.h"
#include "support/widgets/await.h"

#include <QTest>

using namespace vantorel;
using command::VideoDetails;
using command::YouTubeVideoClient;
using testing::await;
using testing::errorOf;

namespace {
// Tests the way from a link to a video's title and author: an id is parsed from the link, looked
// up at the site, and the answer becomes the details. Asked for directly, a failed lookup is an
// error; asked for a transcript's video, it gives default details, unless the link itself is
// invalid. One fake site serves the whole run, with its videos added and its address put in the
// environment first, and init() clears its recorded requests and its stall before each test.
command::YouTubeTranscriptResponse transcriptOf(const QString& videoId, const QString& url)
{
    command::YouTubeTranscriptResponse r;
    r.videoId = videoId;
    r.originalUrl = url;
    return r;
}
} // namespace

class YouTubeVideoClientTest : public QObject {
    Q_OBJECT

    testing::FakeVideoSite site;

private slots:
    void initTestCase()
    {
        site.addVideo("dQw4w9WgXcQ", "노래 영상", "채널 하나");
        site.addPrivateVideo("privatevid1");
        // The base address ends in a slash here, while the path checked later is /oembed with a
        // single one, so joining the two must not double it.
        qputenv("VIDEO_SITE_BASE_URL", (site.baseUrl() + "/").toUtf8());
    }
    // detailsById() ends with the site stalled; without this reset the lookups in the next test
    // would hang until their timeout.
    void init() { site.clearRequests(); site.setStalled(false); }

    void videoIds_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("id");
        QTest::newRow("watch") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ" << "dQw4w9WgXcQ";
        QTest::newRow("v after another parameter") << "https://youtube.com/watch?feature=share&v=dQw4w9WgXcQ&t=3" << "dQw4w9WgXcQ";
        QTest::newRow("mobile host, capitals") << "HTTPS://M.YOUTUBE.COM/watch?v=dQw4w9WgXcQ" << "dQw4w9WgXcQ";
        QTest::newRow("short link without scheme") << "youtu.be/dQw4w9WgXcQ?si=x" << "dQw4w9WgXcQ";
        QTest::newRow("embed") << "https://www.youtube.com/embed/dQw4w9WgXcQ" << "dQw4w9WgXcQ";
        QTest::newRow("shorts") << "https://www.youtube.com/shorts/a-b_c1234Zz" << "a-b_c1234Zz";
        // Spaces around an id are dropped, and an id alone is enough here.
        QTest::newRow("bare id") << " dQw4w9WgXcQ " << "dQw4w9WgXcQ";
        // An id has exactly 11 characters: 10 here and 12 in the next row both give none.
        QTest::newRow("id of 10") << "https://www.youtube.com/watch?v=dQw4w9WgXc" << "";
        QTest::newRow("id of 12") << "https://youtu.be/dQw4w9WgXcQQ" << "";
        QTest::newRow("other path") << "https://www.youtube.com/channel/dQw4w9WgXcQ" << "";
        QTest::newRow("other site") << "https://video.example/watch?v=dQw4w9WgXcQ" << "";
        QTest::newRow("look-alike host") << "https://notyoutube.com/watch?v=dQw4w9WgXcQ" << "";
    }
    void videoIds()
    {
        QFETCH(QString, link);
        QFETCH(QString, id);
        // A link without an id gives no value, which the rows write as an empty id.
        QCOMPARE(YouTubeVideoClient::parseVideoId(link).value_or(QString()), id);
    }

    void detailsById()
    {
        const VideoDetails found = await(YouTubeVideoClient().getVideo("dQw4w9WgXcQ"));
        QCOMPARE(found.title, QStringLiteral("노래 영상"));
        QCOMPARE(found.author, QStringLiteral("채널 하나"));
        QCOMPARE(site.requests().size(), 1);
        QCOMPARE(site.requests()[0].path, QStringLiteral("/oembed"));
        // The watch link is itself a value inside the query, so it is decoded fully before
        // comparing.
        QCOMPARE(site.requests()[0].query.queryItemValue("url", QUrl::FullyDecoded),
                 QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ"));

        // Both ids have the right 11 characters, so they do reach the site and its status shows in
        // the error.
        QVERIFY(errorOf(YouTubeVideoClient().getVideo("unknownvid1")).contains("404"));
        QVERIFY(errorOf(YouTubeVideoClient().getVideo("privatevid1")).contains("401"));
        site.clearRequests();
        // A malformed id fails before anything is sent, so its "&x=1" cannot end up in the query.
        QVERIFY(!errorOf(YouTubeVideoClient().getVideo("not an id&x=1")).isEmpty());
        QVERIFY(site.requests().isEmpty());

        site.setStalled(true);
        YouTubeVideoClient impatient;
        impatient.timeout = std::chrono::milliseconds(200);
        // The message gives the timeout in seconds: 200 ms reads as 0.2 s.
        QVERIFY(errorOf(impatient.getVideo("dQw4w9WgXcQ")).contains("0.2 s"));
    }

    void transcriptVideoDetails()
    {
        const VideoDetails found = await(command::videoDetailsFor(transcriptOf("dQw4w9WgXcQ", "https://youtu.be/dQw4w9WgXcQ")));
        QCOMPARE(found.title, QStringLiteral("노래 영상"));

        // A failed lookup for a valid link: the defaults.
        const VideoDetails defaults = await(command::videoDetailsFor(transcriptOf("gone1234567", "https://youtu.be/gone1234567")));
        // The default title is built from the transcript's video id.
        QCOMPARE(defaults.title, QStringLiteral("YouTube_gone1234567"));
        QCOMPARE(defaults.author, QStringLiteral("Unknown"));

        site.clearRequests();
        // An invalid link is an error instead of defaults, and the site is not asked.
        QCOMPARE(errorOf(command::videoDetailsFor(transcriptOf("x", "https://video.example/x"))),
                 QStringLiteral("Invalid YouTube URL: https://video.example/x"));
        QVERIFY(site.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(YouTubeVideoClientTest)
#include "youtube_video_client_test.moc"
