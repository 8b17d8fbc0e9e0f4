// The mind-map page in the web view, driven by the application's page
// operations: drawing, exact arrival of the Markdown, zoom limits, raw HTML
// shown as text, and the page's two notifications.
#include "common/mind_map/markmap_page.h"
#include "platform/web_view/web_page_view.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace vantorel;
using platform::WebPageView;
using testing::await;
using testing::waitFor;
namespace mm = common::mindmap;

// Each test function, and each data row, runs between init() and cleanup(), so it gets a freshly
// loaded page in its own view. The handlers added in init() count the page's notifications in
// pageReady and drawn, and draw() waits on drawn, so tests inspect the page only once a drawing
// has been reported.
class MarkmapPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WebPageView> view;
    int pageReady = 0;
    int drawn = 0;

    QJsonValue js(const QString& script) { return await(view->runJavaScript(script)); }

    // Pushes and waits for the page to report the drawing.
    bool draw(const QString& markdown)
    {
        // Taken before the push, so a notification that arrives while the push is still being
        // awaited counts too.
        const int before = drawn;
        if (!await(mm::pushMarkmapContent(view.get(), markdown, true)))
            return false;
        return waitFor([&] { return drawn > before; }, 10000);
    }

private slots:
    // Qt Test runs this once before the first init(), so the variable is set before a view exists.
    void initTestCase() { qputenv("VANTOREL_ASSETS_DIR", VANTOREL_SOURCE_ASSETS); }

    void init()
    {
        // One test object serves all tests, so counts left from the previous page would satisfy
        // the waits too early.
        pageReady = drawn = 0;
        view = std::make_unique<WebPageView>(platform::WebProfileChoice::offTheRecord());
        view->resize(800, 600);
        view->show();
        // The handlers and the spy must be in place before loading starts, or an early signal
        // would be missed and the waits below would time out.
        mm::addMarkmapHandlers(view.get(), [this] { ++drawn; }, [this] { ++pageReady; });
        QSignalSpy loaded(view.get(), &WebPageView::loadFinished);
        QVERIFY(mm::loadMarkmapPage(view.get()));
        QVERIFY(waitFor([&] { return !loaded.isEmpty(); }, 20000));
        QVERIFY(loaded.first().first().toBool());
        // The wrapper below captures window.setMarkmapContent, so the page has to be ready first.
        QVERIFY(waitFor([&] { return pageReady == 1; }, 10000));
        // Records what setMarkmapContent receives.
        js(QStringLiteral("(function () { var draw = window.setMarkmapContent;"
                          " window.setMarkmapContent = function (m) { window.received = m; return draw(m); }; })()"));
    }

    void cleanup() { view.reset(); }

    void drawsEveryNodeAndReplacesTheMap()
    {
        QVERIFY(draw(QStringLiteral("# 루트\n## 가지 1\n- 잎 1\n- 잎 2\n## 가지 2\n### 깊이")));
        // One node per heading or list item: the root, two branches, two leaves and the deeper
        // heading.
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('svg g.markmap-node').length")).toInt(), 6);
        QCOMPARE(js(QStringLiteral("isContentSet")).toBool(), true);
        QVERIFY(draw(QStringLiteral("# 다른 지도\n- 하나")));
        // The old nodes leave with the transition.
        QVERIFY(waitFor([&] { return js(QStringLiteral("document.querySelectorAll('svg g.markmap-node').length")).toInt() == 2; }));
        QVERIFY(js(QStringLiteral("document.querySelector('svg').textContent")).toString().contains(QStringLiteral("다른 지도")));
        QCOMPARE(pageReady, 1);
        QCOMPARE(drawn, 2);
    }

    void markdownArrivesUnchanged_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("backquote") << "# `code` and ``` fence";
        // Pasted into a template literal, this would run the assignment and set window.pwned,
        // which the test checks afterwards.
        QTest::newRow("dollar") << "# ${window.pwned = 1} $1 $$";
        // After C++ unescaping the text still holds a backslash followed by n, which must not
        // arrive as a line break.
        QTest::newRow("backslash") << "# a\\nb \\\\ \\` \\u0041";
        // Template literals turn CRLF into LF, and U+2028 is a line terminator in JavaScript.
        QTest::newRow("line breaks") << "# a\n\n- b\r\n- c\u2028d";
        QTest::newRow("quotes and script end") << "# \"'</script><!--";
    }

    void markdownArrivesUnchanged()
    {
        QFETCH(QString, markdown);
        QVERIFY(draw(markdown));
        QCOMPARE(js(QStringLiteral("window.received")).toString(), markdown);
        QVERIFY(js(QStringLiteral("window.pwned")).isNull());
    }

    void zoomStopsAtItsLimits_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<bool>("zoomIn");
        QTest::addColumn<double>("expected");
        // Steps multiply by 1.15 or 0.87: 3.8 would become 4.37 and stops at 4.0, while 0.11 would
        // become 0.0957 and stops at 0.1.
        QTest::newRow("in, capped") << 3.8 << true << 4.0;
        QTest::newRow("out, floored") << 0.11 << false << 0.1;
        QTest::newRow("in") << 1.0 << true << 1.15;
        QTest::newRow("out") << 1.0 << false << 0.87;
    }

    void zoomStopsAtItsLimits()
    {
        QFETCH(double, from);
        QFETCH(bool, zoomIn);
        QFETCH(double, expected);
        QVERIFY(draw(QStringLiteral("# 확대\n- 축소")));
        js(QStringLiteral("window.markmap.autoLoader.instances[0].zoom.scaleTo(%1)").arg(from));
        await(mm::zoomMarkmap(view.get(), zoomIn));
        QCOMPARE(js(QStringLiteral("window.markmap.autoLoader.instances[0].zoom.scale")).toDouble(), expected);
    }

    void rawHtmlIsShownAsText()
    {
        QVERIFY(draw(QStringLiteral("# 제목\n- <img src=\"x\" onerror=\"window.pwned = 1\">\n- <b>굵게</b>")));
        // An image's onerror fires asynchronously, so the test watches for half a second and
        // passes only if window.pwned stays null.
        QVERIFY(!waitFor([&] { return !js(QStringLiteral("window.pwned")).isNull(); }, 500));
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('svg img, svg b').length")).toInt(), 0);
        QVERIFY(js(QStringLiteral("document.querySelector('svg').textContent")).toString().contains(QStringLiteral("<b>굵게</b>")));
        QCOMPARE(view->blockedRequestCount(), 0);
    }
};

int main(int argc, char** argv)
{
    // Qt requires this attribute to be set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    MarkmapPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "markmap_page_test.moc"
