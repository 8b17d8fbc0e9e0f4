/*
 * Checks which links given on the command line are kept for the authentication flow. One table
 * tests the comparison of a link with a base address by itself. A second passes whole argument
 * lists through the handler and reads the result from the URL state provider in a new container.
 * The release site's address comes from a process-wide environment variable, so each test that
 * uses the handler sets or clears that variable first.
 */
#include "app/deep_link.h"
#include "common/services/url_state_provider.h"

#include <QTest>

using namespace vantorel;

// The test tables store their cells as meta types, so the optional has to be declared before it
// can be a column.
Q_DECLARE_METATYPE(std::optional<QString>)

// A --url= link is kept as the pending authentication link only when it lies
// under the release site: compared by scheme, host, port and path, never as text.
class DeepLinkTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a base address, a link and whether the link counts as lying under the base.
    void underReleaseSite_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("kept");

        const QString site = QStringLiteral("https://vantorel.app");
        QTest::newRow("reset page") << site << QStringLiteral("https://vantorel.app/reset-password?code=abc") << true;
        // A link without any path equals the base and is kept.
        QTest::newRow("site root") << site << QStringLiteral("https://vantorel.app") << true;
        QTest::newRow("host in capitals") << site << QStringLiteral("https://VANTOREL.app/email-confirmed") << true;
        // 443 is the default port of https, so writing it out names the same site.
        QTest::newRow("explicit default port") << site << QStringLiteral("https://vantorel.app:443/x") << true;
        // This link and the next one begin with the exact text of the base, so a plain prefix test
        // would wrongly keep them.
        QTest::newRow("longer host with the same start")
            << site << QStringLiteral("https://vantorel.app.example.com/reset-password") << false;
        QTest::newRow("host with more letters") << site << QStringLiteral("https://vantorel.apps/reset-password")
                                                << false;
        // Everything before the @ is user info, so the host here is example.com.
        QTest::newRow("user info posing as the host")
            << site << QStringLiteral("https://vantorel.app@example.com/reset-password") << false;
        QTest::newRow("other scheme") << site << QStringLiteral("http://vantorel.app/reset-password") << false;
        QTest::newRow("other port") << site << QStringLiteral("https://vantorel.app:8443/reset-password") << false;
        // Without a scheme and a host there is nothing that could match the base.
        QTest::newRow("not a link") << site << QStringLiteral("reset-password") << false;
        QTest::newRow("empty") << site << QString() << false;

        // This base ends in a slash while the row "the base path itself" has none, and that link
        // is still kept. The path must match by whole segments: /site/reset-password lies below
        // /site, but /sitemap only shares its first letters.
        const QString sub = QStringLiteral("http://127.0.0.1:5173/site/");
        QTest::newRow("under a base path") << sub << QStringLiteral("http://127.0.0.1:5173/site/reset-password") << true;
        QTest::newRow("the base path itself") << sub << QStringLiteral("http://127.0.0.1:5173/site") << true;
        QTest::newRow("a sibling path with the same start")
            << sub << QStringLiteral("http://127.0.0.1:5173/sitemap/reset-password") << false;
        QTest::newRow("another loopback port") << sub << QStringLiteral("http://127.0.0.1:5174/site/x") << false;
        QTest::newRow("outside the base path") << sub << QStringLiteral("http://127.0.0.1:5173/reset-password")
                                               << false;
    }
    void underReleaseSite()
    {
        QFETCH(QString, base);
        QFETCH(QString, link);
        QFETCH(bool, kept);
        QCOMPARE(app::isUnderReleaseSite(link, base), kept);
    }

    void handleArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // An empty optional means that no link was stored.
        QTest::addColumn<std::optional<QString>>("pending");

        const QString good = QStringLiteral("https://vantorel.app/reset-password?code=1");
        const QString other = QStringLiteral("https://example.com/reset-password?code=2");
        QTest::newRow("no link") << QStringList{QStringLiteral("--verbose")} << std::optional<QString>();
        QTest::newRow("a site link") << QStringList{QStringLiteral("--url=") + good} << std::optional(good);
        QTest::newRow("another site's link") << QStringList{QStringLiteral("--url=") + other}
                                             << std::optional<QString>();
        // The second link would be acceptable too, so the result shows that the first one wins.
        QTest::newRow("first of two counts")
            << QStringList{QStringLiteral("--url=") + good, QStringLiteral("--url=https://vantorel.app/email-confirmed")}
            << std::optional(good);
        // The foreign first link is refused and the good second one is not tried in its place, so
        // nothing is pending.
        QTest::newRow("first of two counts, even when foreign")
            << QStringList{QStringLiteral("--url=") + other, QStringLiteral("--url=") + good}
            << std::optional<QString>();
    }
    void handleArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, pending);

        qunsetenv("RELEASE_SITE_BASE_URL");
        // A new container for each row keeps a link stored by one row out of the next.
        state::ProviderContainer container;
        app::handleDeepLinkArgs(arguments, container);
        QCOMPARE(container.read(common::urlStateProvider), pending);
    }

    // The release site comes from the environment when it is set there.
    void releaseSiteFromEnvironment()
    {
        // The default site would refuse this loopback link, so keeping it shows that the variable
        // was used.
        qputenv("RELEASE_SITE_BASE_URL", "http://127.0.0.1:9/site/");
        state::ProviderContainer container;
        app::handleDeepLinkArgs({QStringLiteral("--url=http://127.0.0.1:9/site/reset-password?code=x")}, container);
        // The variable is cleared before the comparison, because a failing QCOMPARE returns at
        // once and would leave it set.
        qunsetenv("RELEASE_SITE_BASE_URL");
        QCOMPARE(container.read(common::urlStateProvider),
                 std::optional(QStringLiteral("http://127.0.0.1:9/site/reset-password?code=x")));
    }
};

QTEST_GUILESS_MAIN(DeepLinkTest)
#include "deep_link_test.moc"
