// The canvas page served with its fonts by a loopback server, as the canvas
// page server does: the editor comes up in Korean, its fonts (the CJK face
// among them) come from the page's own origin and nothing leaves this machine.
// The package's CJK face has no Hangul: Korean text falls back to the system's
// CJK face. With VANTOREL_SCREENSHOT_DIR set it saves a screenshot there.
#include "platform/http/loopback_http_server.h"
#include "platform/web_view/web_page_view.h"
#include "support/widgets/await.h"
#include "support/widgets/widget_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace vantorel;
using platform::LoopbackHttpServer;
using platform::WebPageView;
using testing::await;
using testing::waitFor;

class CanvasPageTest : public QObject {
    Q_OBJECT

    QJsonValue js(WebPageView& view, const QString& script) { return await(view.runJavaScript(script)); }

private slots:
    void editorComesUpWithItsOwnFonts()
    {
        const QDir assets(QStringLiteral(VANTOREL_SOURCE_ASSETS "/excalidraw"));
        QFile page(assets.filePath(QStringLiteral("index.html")));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QStringList fontRequests;
        LoopbackHttpServer server;
        server.route("*", QStringLiteral("/"), [&](const QHttpServerRequest&, QHttpServerResponder& r) {
            r.write(html, "text/html; charset=utf-8");
        });
        server.route("GET", QStringLiteral("/fonts/*"), [&](const QHttpServerRequest& request, QHttpServerResponder& r) {
            const QString path = request.url().path().mid(1);
            fontRequests << path;
            QFile file(assets.filePath(path));
            if (!path.contains(QLatin1String("..")) && file.open(QIODevice::ReadOnly))
                r.write(file.readAll(), "font/woff2");
            else
                r.write(QHttpServerResponder::StatusCode::NotFound);
        });
        QVERIFY(server.start() != 0);

        WebPageView view(platform::WebProfileChoice::offTheRecord());
        view.resize(1000, 700);
        view.show();
        QSignalSpy loaded(&view, &WebPageView::loadFinished);
        view.load(QUrl(server.baseUrl() + QStringLiteral("/")));
        QVERIFY(waitFor([&] { return !loaded.isEmpty(); }, 30000));
        QVERIFY(loaded.first().first().toBool());
        QVERIFY(waitFor([&] { return js(view, QStringLiteral("!!document.querySelector('#app .excalidraw')")).toBool(); }, 30000));
        QCOMPARE(js(view, QStringLiteral("!!ExcalidrawLib.Excalidraw + typeof React.createElement + typeof ReactDOM.createRoot")).toString(),
                 QStringLiteral("truefunctionfunction"));
        QCOMPARE(js(view, QStringLiteral("window.EXCALIDRAW_ASSET_PATH")).toString(), server.baseUrl() + QStringLiteral("/"));
        QCOMPARE(js(view, QStringLiteral("document.documentElement.lang")).toString(), // the editor sets its language there
                 QStringLiteral("ko-KR"));

        // A scene with a Korean label, drawn by the editor the globals make.
        js(view, QStringLiteral(R"(
            (function () {
              document.getElementById('app').style.display = 'none';
              var box = document.createElement('div');
              box.style.cssText = 'position:fixed;inset:0';
              document.body.appendChild(box);
              var elements = ExcalidrawLib.convertToExcalidrawElements([
                { type: 'text', x: 180, y: 220, text: '안녕하세요 캔버스', fontSize: 44, fontFamily: 5 },
                { type: 'rectangle', x: 150, y: 180, width: 480, height: 140 }]);
              ReactDOM.createRoot(box).render(React.createElement(ExcalidrawLib.Excalidraw,
                { langCode: 'ko-KR', initialData: { elements: elements, appState: { viewBackgroundColor: '#ffffff' } } }));
            })())"));
        QVERIFY(waitFor([&] {
            return std::any_of(fontRequests.begin(), fontRequests.end(),
                               [](const QString& p) { return p.startsWith(QLatin1String("fonts/Xiaolai/")); });
        }, 30000));
        QVERIFY(waitFor([&] { return js(view, QStringLiteral("document.fonts.status")).toString() == QLatin1String("loaded"); }, 30000));
        QTest::qWait(1500); // the canvas repaints once the face is in
        QCOMPARE(view.blockedRequestCount(), 0);

        if (const QString dir = testing::screenshotFolder(); !dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(view.grab().save(dir + QStringLiteral("/canvas_page_korean.png")));
        }
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    CanvasPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "canvas_page_test.moc"
