// The devserver's stand-in for the release site: the update feed names the
// running version (the application's check finds nothing newer), and the pages
// the e-mailed links land on answer in Korean, also for a failed link, and
// show only a plain code.

#include "platform/updater/appcast_updater.h"
#include "support/backend/backend_harness.h"
#include "support/widgets/await.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace vantorel;
using namespace vantorel::testing;

// One harness and one network manager serve the whole run. The feed test points the real
// AppcastUpdater at the served feed, while pages() goes through fetch() once per row of
// pages_data().
class ReleaseSiteTest : public QObject {
    Q_OBJECT
    std::unique_ptr<BackendHarness> harness;
    QNetworkAccessManager network;

    // Blocks in a local event loop until the reply has finished, then returns status and body. A
    // status of 0 means that no HTTP answer arrived.
    std::pair<int, QString> fetch(const QString& pathAndQuery, QByteArray* contentType = nullptr)
    {
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(harness->baseUrl() + pathAndQuery)));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        if (contentType)
            *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // Read before deleteLater(). The body is decoded as UTF-8 because the expected texts are
        // Korean.
        const std::pair<int, QString> out{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), QString::fromUtf8(reply->readAll())};
        reply->deleteLater();
        return out;
    }

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, so they can use harness without a
        // null check.
        try {
            harness = std::make_unique<BackendHarness>();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
    }

    void feedNamesTheRunningVersion()
    {
        const QUrl feed(harness->baseUrl() + QStringLiteral("/updates/appcast.xml"));
        platform::AppcastUpdater current(QStringLiteral(VANTOREL_VERSION));
        current.setFeedUrl(feed);
        // An empty offer alone would not prove that the feed was read; the updater with version
        // 0.0.1 below gets an offer from the same URL.
        QCOMPARE(await(current.checkForUpdatesInBackground()).has_value(), false);

        platform::AppcastUpdater older(QStringLiteral("0.0.1"));
        older.setFeedUrl(feed);
        const std::optional<platform::UpdateOffer> offer = await(older.checkForUpdatesInBackground());
        // QVERIFY returns from the function on an empty offer, so the dereference below is never
        // reached without one.
        QVERIFY(offer);
        QCOMPARE(offer->version, QStringLiteral(VANTOREL_VERSION));
    }

    void pages_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("notShown");
        QTest::newRow("confirmed") << "/email-confirmation?code=abc" << "이메일 주소가 확인되었습니다" << "실패";
        QTest::newRow("confirmation link expired") << "/email-confirmation?error=access_denied&error_code=otp_expired" << "링크가 만료되었거나"
                                                   << "확인되었습니다";
        QTest::newRow("reset link") << "/reset-password?code=ab-12_c" << "--url='http://127.0.0.1:<port>/reset-password?code=ab-12_c'" << "실패";
        QTest::newRow("reset link expired") << "/reset-password?error=access_denied&error_code=otp_expired&error_description=x" << "다시 요청해주세요"
                                            << "--url=";
        QTest::newRow("reset without a code") << "/reset-password" << "다시 요청해주세요" << "--url=";
        // The code decodes to <b>'; rm and gets the same answer as a missing code.
        QTest::newRow("markup in the code") << "/reset-password?code=%3Cb%3E'%3B%20rm" << "다시 요청해주세요" << "<b>";
    }
    void pages()
    {
        QFETCH(QString, target);
        QFETCH(QString, shown);
        QFETCH(QString, notShown);
        // The port is known only at run time. Replace it before toHtmlEscaped() below, which would
        // turn <port> into &lt;port&gt; and leave nothing to match.
        shown.replace(QStringLiteral("<port>"), QString::number(harness->server().port()));
        QByteArray contentType;
        const auto [status, html] = fetch(target, &contentType);
        QCOMPARE(status, 200);
        QCOMPARE(contentType, QByteArray("text/html; charset=utf-8"));
        QVERIFY(html.contains(QStringLiteral("<html lang=\"ko\">")));
        QVERIFY2(html.contains(shown.toHtmlEscaped()), qPrintable(html));
        // Compared unescaped, so the <b> row fails if the tag reaches the page as live markup.
        QVERIFY2(!html.contains(notShown), qPrintable(html));
    }
};

QTEST_GUILESS_MAIN(ReleaseSiteTest)
#include "release_site_test.moc"
