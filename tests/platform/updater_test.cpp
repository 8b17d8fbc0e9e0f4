// The update checker: version order, reading appcast feeds, and checks against
// a loopback feed (newer, same, older, malformed, unreachable).

#include "core/error.h"
#include "platform/updater/appcast.h"
#include "platform/updater/appcast_updater.h"
#include "platform/updater/version.h"
#include "support/fakes/fake_appcast_feed.h"
#include "support/widgets/await.h"

#include <QTest>

using namespace vantorel;
using namespace vantorel::platform;
using namespace vantorel::testing;

// The table of checks() keeps a list of fake releases in a column, and QtTest passes column values
// through Qt's metatype system, which has to know the type by this exact spelling. The macro
// stands outside all namespaces because it specialises a Qt template.
Q_DECLARE_METATYPE(QList<vantorel::testing::FakeRelease>)

namespace {

// Both addresses are built from the version, so a test can tell which one an offer took: "2.0"
// gives a page ending in releases/2.0 and an installer ending in Vantorel-2.0.exe. The fields are
// filled by position, so this line must follow any change in the order of FakeRelease's members.
FakeRelease release(const QString& version, const QString& os = QStringLiteral("linux"))
{
    return {version, {}, QStringLiteral("https://example.com/releases/") + version,
            QStringLiteral("https://example.com/Vantorel-") + version + QStringLiteral(".exe"), os, false};
}

} // namespace

// QtTest pairs each slot with the slot of the same name plus "_data" and runs it once for each row
// of that table, so a new case is mostly a new row. The column names must match the QFETCH names,
// and the types must match exactly.
class UpdaterTest : public QObject {
    Q_OBJECT
private slots:
    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        // Compared as text, "1.10" would come before "1.9" because '1' sorts before '9'; compared
        // as numbers, 10 is above 9.
        QTest::newRow("numeric, not textual") << "1.10" << "1.9" << 1;
        QTest::newRow("missing parts are zero") << "1.2" << "1.2.0" << 0;
        QTest::newRow("major wins") << "2" << "1.9.9" << 1;
        QTest::newRow("patch") << "1.0.1" << "1.0" << 1;
        QTest::newRow("older") << "0.9" << "0.10" << -1;
    }
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        // The parsed values are used without a check, so both texts in each row have to be
        // versions that parse. The result must be exactly 1, 0 or -1, not merely of the right
        // sign.
        QCOMPARE(compareVersions(*parseVersion(a), *parseVersion(b)), order);
        // Swapping the sides must flip the sign: "0.9" against "0.10" gives -1, and "0.10" against
        // "0.9" gives 1. Equal versions give 0 both ways.
        QCOMPARE(compareVersions(*parseVersion(b), *parseVersion(a)), -order);
    }

    void notVersions_data()
    {
        QTest::addColumn<QString>("text");
        // These cover no text, a part that is not a number, an empty part between dots, a sign, a
        // suffix and a prefix. The parser refuses the whole text rather than reading the digits it
        // can. The text also serves as the row name.
        for (const char* text : {"", "1.x", "1..2", "-1", "1.2-beta", "v1.2"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void notVersions()
    {
        QFETCH(QString, text);
        QCOMPARE(parseVersion(text), std::nullopt);
    }

    void readsAppcastItems()
    {
        // The two items carry their version in different places, and both must be read: the first
        // as an element of the item, the second as an attribute of its enclosure. The second also
        // has no link.
        const QByteArray feed =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">\n"
            " <channel><title>Vantorel</title>\n"
            "  <item><title>버전 1.4</title><link>/releases/1.4</link><sparkle:version>140</sparkle:version>\n"
            "   <sparkle:shortVersionString>1.4</sparkle:shortVersionString>\n"
            "   <enclosure url=\"https://cdn.example.com/v.exe\" sparkle:os=\"windows\" length=\"1\" type=\"application/octet-stream\"/></item>\n"
            "  <item><title>1.3</title><enclosure url=\"v13.exe\" sparkle:version=\"1.3\"/></item>\n"
            " </channel>\n"
            "</rss>\n";
        // The feed's own address is the base for relative ones. "/releases/1.4" replaces the whole
        // path, while "v13.exe" replaces only the last segment and so lands under /updates/.
        const QList<AppcastItem> items = parseAppcast(feed, QUrl(QStringLiteral("https://vantorel.app/updates/appcast.xml")));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].title, QStringLiteral("버전 1.4"));
        QCOMPARE(items[0].version, QStringLiteral("140"));
        QCOMPARE(items[0].shortVersion, QStringLiteral("1.4"));
        QCOMPARE(items[0].link, QUrl(QStringLiteral("https://vantorel.app/releases/1.4")));
        QCOMPARE(items[0].os, QStringLiteral("windows"));
        QCOMPARE(items[1].version, QStringLiteral("1.3"));
        QCOMPARE(items[1].enclosureUrl, QUrl(QStringLiteral("https://vantorel.app/updates/v13.exe")));
        // An absent link stays empty and is not resolved against the base, which would have turned
        // it into the address of the feed itself.
        QVERIFY(items[1].link.isEmpty());
    }

    void malformedFeeds_data()
    {
        QTest::addColumn<QByteArray>("feed");
        QTest::newRow("not XML") << QByteArray("<html><body>502 Bad Gateway");
        QTest::newRow("unclosed item") << QByteArray("<rss><channel><item><title>1</title></channel></rss>");
        // This one is well-formed XML, so only a check of the root element can refuse it.
        QTest::newRow("not RSS") << QByteArray("<feed><entry/></feed>");
        // The prefix is used with no xmlns declaration, which breaks the rules for XML namespaces
        // even though the tags nest correctly.
        QTest::newRow("undeclared prefix") << QByteArray("<rss><channel><item><sparkle:version>2</sparkle:version></item></channel></rss>");
        QTest::newRow("empty") << QByteArray();
    }
    void malformedFeeds()
    {
        QFETCH(QByteArray, feed);
        QVERIFY_THROWS_EXCEPTION(Error, parseAppcast(feed));
    }

    void checks_data()
    {
        // The rows are judged against the updater that checks() builds, running 1.9.0 on "linux".
        // Changing either value there changes what is newer here.
        QTest::addColumn<QList<FakeRelease>>("releases");
        QTest::addColumn<QString>("offered"); // empty: no offer
        QTest::addColumn<QString>("page");
        QTest::newRow("newer") << QList<FakeRelease>{release(QStringLiteral("1.10.0"))} << "1.10.0"
                               << "https://example.com/releases/1.10.0";
        // "1.9" equals the running 1.9.0 because missing parts count as zero, so there is nothing
        // to offer.
        QTest::newRow("same") << QList<FakeRelease>{release(QStringLiteral("1.9"))} << "" << "";
        QTest::newRow("older") << QList<FakeRelease>{release(QStringLiteral("1.8.5"))} << "" << "";
        // The highest version sits in the middle, so taking the first or the last item would fail.
        // 1.12 is also above 1.9.1, but below 2.0.0.
        QTest::newRow("newest of several, any order")
            << QList<FakeRelease>{release(QStringLiteral("1.9.1")), release(QStringLiteral("2.0.0")), release(QStringLiteral("1.12"))}
            << "2.0.0" << "https://example.com/releases/2.0.0";
        // 3.0 is the higher version but is marked for another system. The release with an empty
        // system name still counts for this one, so 2.1 is offered.
        QTest::newRow("another platform's release is passed over")
            << QList<FakeRelease>{release(QStringLiteral("3.0"), QStringLiteral("macos")), release(QStringLiteral("2.1"), QString())}
            << "2.1" << "https://example.com/releases/2.1";
        // With the link cleared, the offer falls back to the enclosure address. The offered
        // version is the short version text, which need not be a plain version number.
        FakeRelease noPage = release(QStringLiteral("2.0"));
        noPage.link.clear();
        noPage.shortVersion = QStringLiteral("2.0 (봄)");
        noPage.versionAsElement = true;
        QTest::newRow("installer address when there is no page") << QList<FakeRelease>{noPage} << "2.0 (봄)"
                                                                 << "https://example.com/Vantorel-2.0.exe";
        // 4.0 is newer than the running version, yet neither of its addresses is a web address, so
        // the check ends without an offer and without an error.
        FakeRelease unsafe = release(QStringLiteral("4.0"));
        unsafe.link = QStringLiteral("file:///tmp/setup.exe");
        unsafe.enclosureUrl = QStringLiteral("javascript:run()");
        QTest::newRow("no web page to offer") << QList<FakeRelease>{unsafe} << "" << "";
    }
    void checks()
    {
        QFETCH(QList<FakeRelease>, releases);
        QFETCH(QString, offered);
        QFETCH(QString, page);
        FakeAppcastFeed feed;
        feed.publish(releases);
        AppcastUpdater updater(QStringLiteral("1.9.0"), QStringLiteral("linux"));
        updater.setFeedUrl(feed.url(FakeAppcastFeed::feedPath));
        QList<UpdateOffer> handed;
        updater.setOfferHandler([&](const UpdateOffer& offer) { handed << offer; });

        const std::optional<UpdateOffer> offer = testing::await(updater.checkForUpdatesInBackground());
        // One check makes one request to the feed.
        QCOMPARE(feed.checks(), 1);
        QCOMPARE(offer ? offer->version : QString(), offered);
        QCOMPARE(offer ? offer->downloadPage.toString() : QString(), page);
        // The returned offer and the handler must agree: the handler runs once when there is an
        // offer and not at all otherwise.
        QCOMPARE(handed.size(), offer ? 1 : 0);
        if (offer)
            QCOMPARE(offer->currentVersion, QStringLiteral("1.9.0"));
    }

    void failedChecksThrow_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("malformed feed") << QByteArray("<rss><channel><item>") << 200 << true;
        QTest::newRow("missing feed") << QByteArray("not found") << 404 << true;
        // The body and status of this row are not used, because the updater is pointed at a
        // loopback port where no feed is served.
        QTest::newRow("unreachable feed") << QByteArray() << 200 << false;
    }
    void failedChecksThrow()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, reachable);
        FakeAppcastFeed feed;
        feed.serve(body, status);
        AppcastUpdater updater(QStringLiteral("1.0"));
        updater.setFeedUrl(reachable ? feed.url(FakeAppcastFeed::feedPath) : QUrl(QStringLiteral("http://127.0.0.1:1/updates/appcast.xml")));
        bool offered = false;
        updater.setOfferHandler([&](const UpdateOffer&) { offered = true; });
        QVERIFY_THROWS_EXCEPTION(Error, testing::await(updater.checkForUpdatesInBackground()));
        // A failed check reaches the caller as an exception only; the offer handler must not run
        // on the way.
        QVERIFY(!offered);
    }

    void refusedSettings()
    {
        AppcastUpdater updater(QStringLiteral("1.0"));
        // In order: no address, no scheme or host, two schemes other than http and https, and a
        // web scheme without a host.
        for (const char* address : {"", "/updates/appcast.xml", "ftp://example.com/appcast.xml", "file:///tmp/appcast.xml", "https://"})
            QVERIFY_THROWS_EXCEPTION(Error, updater.setFeedUrl(QUrl(QString::fromLatin1(address))));
        // An interval of zero is refused, and a valid one set after the refusal is still taken and
        // read back unchanged.
        QVERIFY_THROWS_EXCEPTION(Error, updater.setScheduledCheckInterval(std::chrono::seconds(0)));
        updater.setScheduledCheckInterval(std::chrono::seconds(86400));
        QCOMPARE(updater.scheduledCheckInterval(), std::chrono::seconds(86400));
        // Without a running version nothing can be compared.
        AppcastUpdater unversioned{QString()};
        unversioned.setFeedUrl(QUrl(QStringLiteral("http://127.0.0.1:1/updates/appcast.xml")));
        QVERIFY_THROWS_EXCEPTION(Error, testing::await(unversioned.checkForUpdatesInBackground()));
    }
};

// No widgets are used, so a core application is enough: it gives the event loop that the awaited
// checks need and runs without a display.
QTEST_GUILESS_MAIN(UpdaterTest)
#include "updater_test.moc"
