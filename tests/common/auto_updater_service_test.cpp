// The update checker of the shell against a loopback release site: the first
// check before initialize returns, once only, failed checks only logged, the
// offer and its prompt opening the release page.

#include "common/services/auto_updater_service.h"
#include "common/services/update_offer_prompt.h"
#include "common/widgets/app_dialog.h"
#include "core/error.h"
#include "recording_url_opener.h"
#include "support/fakes/fake_appcast_feed.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vantorel;
using namespace vantorel::common;
using namespace vantorel::testing;
using namespace std::chrono_literals;

namespace {

// The default interval is a day, so the periodic timer cannot add a check while a test is counting
// them; periodicChecksFollow passes one second instead. Against version 1.9.0 a release 1.10.0 has
// to count as newer, though comparing the two as plain text would put it first.
AutoUpdaterService::Options quick(std::chrono::seconds interval = 86400s)
{
    return {10ms, interval, QStringLiteral("1.9.0")};
}

// The page address ends in the version, so a test can tell which release an offer came from. The
// setup file has another address, which keeps the two links from being mixed up unnoticed.
FakeRelease release(const QString& version)
{
    return {version, {}, QStringLiteral("https://example.com/releases/") + version, QStringLiteral("https://example.com/setup.exe"), {}, false};
}

} // namespace

// The feed tests each build their own FakeAppcastFeed and service, so check counts start from
// zero. They await initialize, which includes the first check, and then compare the feed's count
// and the offers received.
class AutoUpdaterServiceTest : public QObject {
    Q_OBJECT
private slots:
    void initializeRunsTheFirstCheckOnce()
    {
        FakeAppcastFeed feed;
        feed.publish({release(QStringLiteral("1.10.0"))});
        AutoUpdaterService service(quick());
        QList<platform::UpdateOffer> offers;
        // Has to be set before initialize: the first check runs inside that call, and its offer is
        // expected as soon as the call ends.
        service.setOfferHandler([&](const platform::UpdateOffer& offer) { offers << offer; });

        testing::await(service.initialize(feed.releaseSiteBaseUrl()));
        QVERIFY(service.isInitialized());
        QCOMPARE(service.feedUrl(), feed.url(QStringLiteral("/updates/appcast.xml")));
        QCOMPARE(feed.checks(), 1);
        QCOMPARE(offers.size(), 1);
        // The offer leads to the release page and not to the setup file that the feed also names.
        QCOMPARE(offers.first().downloadPage, QUrl(QStringLiteral("https://example.com/releases/1.10.0")));
        QVERIFY(service.periodicChecksRunning());

        // A repeated initialize completes without asking the site again, so the count stays at 1.
        testing::await(service.initialize(feed.releaseSiteBaseUrl()));
        QCOMPARE(feed.checks(), 1);
    }

    void periodicChecksFollow()
    {
        FakeAppcastFeed feed;
        feed.publish({release(QStringLiteral("2.0"))});
        // One second is short enough for the timer to fire within the wait. The first offer comes
        // from initialize, so a second one proves a periodic check.
        AutoUpdaterService service(quick(1s));
        int offers = 0;
        service.setOfferHandler([&](const platform::UpdateOffer&) { ++offers; });
        testing::await(service.initialize(feed.releaseSiteBaseUrl()));
        // Each check ends with its offer: wait for the timer's to finish, not only to start.
        QVERIFY(waitFor([&] { return offers >= 2; }));
    }

    void failedChecksAreOnlyLogged_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("reachable");
        // Status 200 with unclosed XML: the transfer succeeds and the parsing has to fail.
        QTest::newRow("malformed feed") << QByteArray("<rss><channel>") << 200 << true;
        QTest::newRow("server error") << QByteArray("oops") << 500 << true;
        QTest::newRow("unreachable site") << QByteArray() << 200 << false;
    }
    void failedChecksAreOnlyLogged()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, reachable);
        FakeAppcastFeed feed;
        feed.serve(body, status);
        AutoUpdaterService service(quick());
        bool offered = false;
        service.setOfferHandler([&](const platform::UpdateOffer&) { offered = true; });
        // Port 1 on the loopback address stands in for a site that refuses connections; the
        // running feed is left unused in that row.
        testing::await(service.initialize(reachable ? feed.releaseSiteBaseUrl() : QStringLiteral("http://127.0.0.1:1")));
        // A failed check still leaves the service initialized, unlike a refused address, which
        // makes initialize throw.
        QVERIFY(service.isInitialized());
        QVERIFY(!offered);
        // A check asked for by hand meets the same failure and must also end without throwing.
        testing::await(service.checkForUpdates());
    }

    void aRefusedFeedAddressFailsInitialize()
    {
        FakeAppcastFeed feed;
        AutoUpdaterService service(quick());
        // The error comes out of await, since initialize hands back its result asynchronously.
        QVERIFY_THROWS_EXCEPTION(Error, testing::await(service.initialize(QString())));
        QVERIFY(!service.isInitialized());
        QVERIFY(!service.periodicChecksRunning());
        // Not initialised: a check asks nothing.
        testing::await(service.checkForUpdates());
        QCOMPARE(feed.checks(), 0);
    }

    void thePromptOpensTheReleasePage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("opened");
        QTest::newRow("open the page") << "openDownloadPage" << 1;
        QTest::newRow("later") << "later" << 0;
    }
    void thePromptOpensTheReleasePage()
    {
        QFETCH(QString, button);
        QFETCH(int, opened);
        // Must exist before the button is clicked, because it records the address that would
        // otherwise go to the desktop's browser.
        RecordingUrlOpener system;
        showUpdateOfferPrompt({QStringLiteral("1.10.0"), QStringLiteral("1.9.0"), QStringLiteral("Version 1.10.0"),
                               QUrl(QStringLiteral("https://example.com/releases/1.10.0"))});
        common::AppDialog* prompt = nullptr;
        // The prompt is looked up among the top-level windows by object name. The visibility test
        // passes over one that is closed but not yet deleted.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("updateOfferPrompt") && w->isVisible())
                prompt = qobject_cast<common::AppDialog*>(w);
        }
        QVERIFY(prompt);
        QVERIFY(qobject_cast<QLabel*>(prompt->body())->text().contains(QStringLiteral("1.10.0")));
        // A QPointer turns null when its object is deleted, which a raw pointer cannot show. The
        // wait at the end uses it to check that either button gets rid of the prompt.
        QPointer<common::AppDialog> guard(prompt);
        auto* pressed = testing::findChild<QPushButton>(prompt, button);
        QVERIFY(pressed);
        pressed->click();
        QCOMPARE(system.opened.size(), opened);
        // first() needs a non-empty list, so the address is compared only in the row that opens
        // one.
        if (opened)
            QCOMPARE(system.opened.first(), QUrl(QStringLiteral("https://example.com/releases/1.10.0")));
        QVERIFY(waitFor([&] { return guard.isNull(); }));
    }
};

QTEST_MAIN(AutoUpdaterServiceTest)
#include "auto_updater_service_test.moc"
