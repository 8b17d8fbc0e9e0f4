/*
 * Drives a real web view against small pages served on loopback and checks what passes between
 * page and program: handler calls, script results, storage, blocked requests and links that lead
 * elsewhere. Server and view are built anew for each test row, and a test loads its page before it
 * runs script in it. The page's run() helper stores each handler's outcome in window.calls, which
 * the test then polls through js(). Most results arrive from the event loop, so checks wait for a
 * condition instead of reading once. The look at the process before any view exists must come
 * first.
 */
#include "common/recording_url_opener.h"
#include "platform/http/loopback_http_server.h"
#include "platform/web_view/web_page_view.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"
#include "web_page_view_test_pages.h"

#include <QApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QCoroTimer>
#include <memory>

using namespace vantorel;
using platform::LoopbackHttpServer;
using platform::WebPageView;
using platform::WebProfileChoice;
using testing::await;
using testing::waitFor;


class WebPageViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LoopbackHttpServer> server;
    // Declared after the server so that it is destroyed before it, the same order cleanup() keeps.
    std::unique_ptr<WebPageView> view;
    // Not reset between tests. The count of 1 expected below holds because a single test, with a
    // single row, loads the page that asks for this image.
    int localImageRequests = 0;

    // Runs the event loop until the page answers, so page events, handlers and signals may arrive
    // during the call.
    QJsonValue js(const QString& script) { return await(view->runJavaScript(script)); }

    // Looks for the engine library in the list of files mapped into this process, which Linux
    // provides under /proc. If the list cannot be opened the answer is false.
    static bool engineMapped()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
    }

    bool openPage(const QString& path)
    {
        // The spy has to exist before the load starts, or a quick finish would be missed. Its
        // first argument is read only after the wait succeeded, so a timeout gives false instead
        // of reading an empty list.
        QSignalSpy loaded(view.get(), &WebPageView::loadFinished);
        view->load(QUrl(server->baseUrl() + path));
        return waitFor([&] { return !loaded.isEmpty(); }, 20000) && loaded.first().first().toBool();
    }

private slots:
    // Runs before any view exists: the program has none of the engine and no OpenGL context.
    void initTestCase()
    {
        QVERIFY(!engineMapped());
        QVERIFY(!QOpenGLContext::globalShareContext());
    }

    void init()
    {
        server = std::make_unique<LoopbackHttpServer>();
        server->route("GET", QStringLiteral("/bridge"),
                      [](const QHttpServerRequest&, QHttpServerResponder& r) { r.write(bridgePage, "text/html"); });
        server->route("GET", QStringLiteral("/foreign"),
                      [](const QHttpServerRequest&, QHttpServerResponder& r) { r.write(foreignPage, "text/html"); });
        server->route("GET", QStringLiteral("/local.png"), [this](const QHttpServerRequest&, QHttpServerResponder& r) {
            ++localImageRequests;
            r.write(QByteArray(), "image/png");
        });
        // The pages are requested through the server's base address, so the server must be running
        // before a test opens one; 0 from start() fails the test here.
        QVERIFY(server->start() != 0);
        view = std::make_unique<WebPageView>(WebProfileChoice::offTheRecord());
        view->resize(400, 300);
        view->show();
    }

    void cleanup()
    {
        view.reset();
        server.reset();
    }

    void handlersAnswerAsynchronouslyAndRejectOnThrow()
    {
        QVERIFY(view->hasEngine());
        // initTestCase() found the library absent, so building the view is what brought it in.
        QVERIFY(engineMapped());
        view->addHandler(QStringLiteral("add"), [](QJsonArray args) -> QCoro::Task<QJsonValue> {
            // The timer is a local of the coroutine and lives in its frame, so it stays alive
            // while the handler is suspended.
            QTimer timer;
            timer.start(20);
            co_await timer; // answered later, from the event loop
            co_return args.at(0).toDouble() + args.at(1).toDouble();
        });
        view->addHandler(QStringLiteral("echo"), [](QJsonArray args) -> QCoro::Task<QJsonValue> {
            co_return QJsonObject{{QStringLiteral("got"), args}};
        });
        view->addHandler(QStringLiteral("fail"), [](QJsonArray) -> QCoro::Task<QJsonValue> {
            throw std::runtime_error("키가 없습니다");
            // Never reached, but it makes the lambda a coroutine. Without it the exception would
            // leave the call itself instead of being stored in the returned task.
            co_return QJsonValue();
        });
        // The page logs its greeting while it loads, so the spy must be in place before the page
        // is opened.
        QSignalSpy console(view.get(), &WebPageView::consoleMessage);
        QVERIFY(openPage(QStringLiteral("/bridge")));
        QVERIFY(waitFor([&] { return js(QStringLiteral("window.bridgeReady === true")).toBool(); }));
        QVERIFY(waitFor([&] {
            for (const auto& call : console)
                if (call.at(1).toString() == QLatin1String("page says hello"))
                    return true;
            return false;
        }));

        // Four calls start together and end in their own time, "add" after its 20 ms timer.
        // "missing" has no handler, yet it must be answered too, or the count of finished calls
        // would stay at 3.
        js(QStringLiteral("run('add', [2, 3]); run('echo', ['가', null, {a: 1}]); run('fail', []); run('missing', []);"));
        QVERIFY(waitFor([&] { return js(QStringLiteral("Object.keys(window.calls).length")).toInt() == 4; }));
        QCOMPARE(js(QStringLiteral("window.calls.add")).toObject(), (QJsonObject{{QStringLiteral("ok"), 5}}));
        // Hangul text, null and a nested object make the way to the program and back unchanged.
        QCOMPARE(js(QStringLiteral("JSON.stringify(window.calls.echo)")).toString(),
                 QStringLiteral(R"({"ok":{"got":["가",null,{"a":1}]}})"));
        QCOMPARE(js(QStringLiteral("window.calls.fail.error")).toString(), QStringLiteral("키가 없습니다"));
        QVERIFY(js(QStringLiteral("window.calls.missing.error")).toString().contains(QLatin1String("missing")));
    }

    void runJavaScriptGivesJsonValues_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QJsonValue>("expected");
        QTest::newRow("number") << "1.5 * 2" << QJsonValue(3.0);
        QTest::newRow("text") << "'마인드' + '맵'" << QJsonValue(QStringLiteral("마인드맵"));
        QTest::newRow("object") << "({a: [1, 'b'], c: {d: true}})"
                                << QJsonValue(QJsonObject{{"a", QJsonArray{1, "b"}}, {"c", QJsonObject{{"d", true}}}});
        // Null, undefined and a thrown error all come back as a null value, so a caller cannot
        // tell a failed script from one that gave nothing.
        QTest::newRow("null") << "null" << QJsonValue();
        QTest::newRow("undefined") << "undefined" << QJsonValue();
        QTest::newRow("thrown") << "(function () { throw new Error('x'); })()" << QJsonValue();
    }

    void runJavaScriptGivesJsonValues()
    {
        QFETCH(QString, script);
        QFETCH(QJsonValue, expected);
        QVERIFY(openPage(QStringLiteral("/bridge")));
        QCOMPARE(js(script), expected);
    }

    void clearingEmptiesThePageStorage()
    {
        QVERIFY(openPage(QStringLiteral("/bridge")));
        // One entry in each storage gives a sum of 2. The later sum of 0 therefore proves that
        // both were emptied.
        js(QStringLiteral("localStorage.setItem('excalidraw', '{}'); sessionStorage.setItem('s', '1');"));
        QCOMPARE(js(QStringLiteral("localStorage.length + sessionStorage.length")).toInt(), 2);
        view->clearCacheAndStorage();
        QVERIFY(waitFor([&] { return js(QStringLiteral("localStorage.length + sessionStorage.length")).toInt() == 0; }));
    }

    void foreignRequestsAreBlockedAndCounted()
    {
        QVERIFY(openPage(QStringLiteral("/foreign")));
        // The page asks for two images. The one at another address must be blocked and counted,
        // while the one from the page's own server must still get through.
        QVERIFY(waitFor([&] { return view->blockedRequestCount() == 1 && localImageRequests == 1; }));
        QCOMPARE(view->blockedRequests().first(), QUrl(QStringLiteral("http://203.0.113.7/tracker.png")));
    }

    void linksToOtherOriginsGoToTheLauncher_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same window") << "out" << "https://example.org/elsewhere";
        QTest::newRow("new window") << "blank" << "https://example.org/blank";
    }

    void linksToOtherOriginsGoToTheLauncher()
    {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        RecordingUrlOpener opener;
        QVERIFY(openPage(QStringLiteral("/bridge")));
        const QUrl page = view->url();
        // The marker lives in the page's window object, so it would be lost if the click loaded
        // another page or the same one again. Both rows must leave the page where it was,
        // including the link that asks for a new window.
        js(QStringLiteral("window.marker = 1; document.getElementById('%1').click();").arg(link));
        QVERIFY(waitFor([&] { return !opener.opened.isEmpty(); }));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(expected)});
        QCOMPARE(view->url(), page);
        QCOMPARE(js(QStringLiteral("window.marker")).toInt(), 1); // the page did not reload
    }
};

int main(int argc, char** argv)
{
    // Declared before the test object, so the application outlives every widget the test holds.
    // qExec returns the number of failed tests, which becomes the exit code.
    QApplication app(argc, argv);
    WebPageViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "web_page_view_test.moc"
