// A web view whose engine module is not beside the program: it says so in its
// place, and its calls answer as a page that never loads.
#include "platform/web_view/web_page_view.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace vantorel;
using platform::WebPageView;

class WebPageViewWithoutEngineTest : public QObject {
    Q_OBJECT

private slots:
    void theViewSaysWhyAndLoadingFails()
    {
        WebPageView view(platform::WebProfileChoice::sharedProfile(QStringLiteral("canvas"), QDir::tempPath()));
        view.resize(400, 300);
        view.show();
        QVERIFY(!view.hasEngine());
        auto* message = view.findChild<QLabel*>(QStringLiteral("webPageUnavailable"));
        QVERIFY(message && message->isVisible());
        QVERIFY2(message->text().contains(QStringLiteral("웹 엔진을 불러오지 못했습니다")), qPrintable(message->text()));
        QVERIFY2(message->text().contains(QStringLiteral("vantorel_web_engine")), qPrintable(message->text()));

        QSignalSpy loaded(&view, &WebPageView::loadFinished);
        view.load(QUrl(QStringLiteral("http://127.0.0.1:1/page")));
        QVERIFY(testing::waitFor([&] { return !loaded.isEmpty(); }));
        QCOMPARE(loaded.first().first().toBool(), false);
        QCOMPARE(testing::await(view.runJavaScript(QStringLiteral("1 + 1"))), QJsonValue());
        view.clearCacheAndStorage();
        view.download(QUrl(QStringLiteral("http://127.0.0.1:1/file")));
        QCOMPARE(view.blockedRequestCount(), 0);
        QCOMPARE(view.url(), QUrl());

        // A second view gets the same answer without trying again.
        WebPageView second(platform::WebProfileChoice::offTheRecord());
        QVERIFY(second.findChild<QLabel*>(QStringLiteral("webPageUnavailable")));
    }
};

QTEST_MAIN(WebPageViewWithoutEngineTest)
#include "web_page_view_without_engine_test.moc"
