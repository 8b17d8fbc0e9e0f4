// The shared bootstrap in a window: its steps run once, and it ends only after
// the update checker's first look at the release site's feed.

#include "app/backend_instance.h"
#include "app/bootstrap.h"
#include "backend/auth/auth_client.h"
#include "backend/backend_client.h"
#include "support/backend/backend_harness.h"
#include "support/fakes/fake_service.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vantorel;
using testing::await;

namespace {
// A feed whose only release is older than the running one.
const char* appcast =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
    "<title>Vantorel</title><item><title>Version 0.0.1</title><sparkle:version>0.0.1</sparkle:version>"
    "<enclosure url=\"https://example.invalid/old.exe\" sparkle:version=\"0.0.1\"/></item></channel></rss>";
}

class BootstrapTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // The start-up check compares the feed's release with this version, so it is set before any
    // test runs: 0.0.1 in the feed against 0.1.0 here leaves nothing newer to find.
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0")); }

    // Two local servers stand behind one bootstrap, the harness as the backend and the fake
    // service as the release site. Both are locals, so everything that talks to them has to finish
    // inside this function.
    void runsOnceAndWaitsForTheFirstUpdateCheck()
    {
        testing::BackendHarness harness;
        testing::FakeService releaseSite;
        // The route is registered before the bootstrap because the request arrives while the
        // bootstrap is still running.
        releaseSite.handleRaw("GET", QStringLiteral("/updates/appcast.xml"),
                              [](const testing::RecordedRequest&, QHttpServerResponder& out) {
                                  out.write(QByteArray(appcast), "application/xml");
                              });
        QFile env(dir.filePath(QStringLiteral(".env")));
        QVERIFY(env.open(QIODevice::WriteOnly));
        env.write("SUPABASE_URL=" + harness.baseUrl().toUtf8() + "\nSUPABASE_ANON_KEY=" +
                  harness.anonKey().reveal().toUtf8() + "\nRELEASE_SITE_BASE_URL=" + releaseSite.baseUrl().toUtf8() + "\n");
        // Closing flushes the buffered text, so the bootstrap reads a complete file.
        env.close();
        qputenv("VANTOREL_ASSETS_DIR", dir.path().toUtf8());
        qputenv("VANTOREL_SECURE_STORAGE", "file");

        // Without this starting state, the connected check after the bootstrap would prove
        // nothing.
        QVERIFY(!app::isBackendConnected());
        await(app::bootstrapSharedServices(true, false));
        // The count is read straight after the await, with no polling. A bootstrap that ended
        // before the feed was requested would show 0 here.
        QCOMPARE(releaseSite.requestsTo(QStringLiteral("/updates/appcast.xml")).size(), 1);
        QVERIFY(app::isBackendConnected());
        QCOMPARE(app::backendClient().projectUrl(), QUrl(harness.baseUrl()));
        const app::BootstrapFlags& flags = app::bootstrapFlags();
        QVERIFY(flags.environmentLoaded && flags.preferencesRegistered && flags.backendConnected && flags.updaterInitialized);
        QVERIFY(!flags.toastsInitialized);

        // A second bootstrap keeps the client and checks no further.
        backend::BackendClient* client = &app::backendClient();
        await(app::bootstrapSharedServices(true, false));
        // Comparing addresses shows that callers holding a reference from the first bootstrap
        // still refer to the client in use.
        QCOMPARE(&app::backendClient(), client);
        QCOMPARE(releaseSite.requestsTo(QStringLiteral("/updates/appcast.xml")).size(), 1);

        // Authentication may still be starting when the bootstrap returns. The test waits for it,
        // then disconnects while the harness is still alive, since the harness is destroyed when
        // the function returns.
        QVERIFY(testing::waitFor([] { return app::backendClient().auth().isInitialized(); }));
        app::disconnectBackend();
    }
};

QTEST_MAIN(BootstrapTest)
#include "bootstrap_test.moc"
