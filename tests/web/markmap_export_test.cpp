// The exported mind-map file opened as a user opens it (a file in the web
// view), offline: its pinned autoloader and the libraries that loads come from
// copies of those exact package versions (tests/web/fixtures/markmap_cdn) in
// place of the CDN, and every other request off this machine is blocked. The
// map is drawn, and hostile Markdown in it shows as text: no element of it
// is made, no handler of it runs.

#include "common/mind_map/markmap_export.h"
#include "platform/http/loopback_http_server.h"
#include "support/widgets/widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

using namespace vantorel;
using testing::waitFor;
namespace mm = common::mindmap;

namespace {

const QString kFixtures = QStringLiteral(VANTOREL_SOURCE_ASSETS "/../tests/web/fixtures/markmap_cdn");

// The files a package address without a path names (its "jsdelivr" entry).
const QHash<QString, QString> kDefaultFiles{
    {QStringLiteral("d3@7.9.0"), QStringLiteral("dist/d3.min.js")},
    {QStringLiteral("markmap-lib@0.18.12"), QStringLiteral("dist/browser/index.iife.js")},
    {QStringLiteral("markmap-view@0.18.12"), QStringLiteral("dist/browser/index.js")},
    {QStringLiteral("markmap-toolbar@0.18.12"), QStringLiteral("dist/index.js")},
};

// Sends the CDN's package addresses to the local copies; blocks and counts
// every other request that would leave this machine.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit OfflineInterceptor(quint16 port) : port_(port) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            return;
        if (url.host() == QLatin1String("cdn.jsdelivr.net") && url.path().startsWith(QLatin1String("/npm/"))) {
            QUrl local(QStringLiteral("http://127.0.0.1:%1").arg(port_));
            local.setPath(url.path());
            info.redirect(local);
            return;
        }
        if (url.host() != QLatin1String("127.0.0.1")) {
            blocked.append(url);
            info.block(true);
        }
    }

    QList<QUrl> blocked;

private:
    quint16 port_;
};

// Passes the page's console on to the test log.
class LoggedPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line, const QString& source) override
    {
        qInfo("page: %s (%s:%d)", qPrintable(message), qPrintable(source), line);
    }
};

} // namespace

class MarkmapExportTest : public QObject {
    Q_OBJECT

    platform::LoopbackHttpServer cdn;
    QStringList served;

    QJsonValue js(QWebEnginePage& page, const QString& script)
    {
        std::optional<QVariant> result;
        page.runJavaScript(script, [&](const QVariant& v) { result = v; });
        if (!waitFor([&] { return result.has_value(); }, 10000))
            return {};
        return QJsonValue::fromVariant(*result);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDir(kFixtures).exists(), qPrintable(kFixtures));
        cdn.route("GET", QStringLiteral("/npm/*"), [this](const QHttpServerRequest& request, QHttpServerResponder& responder) {
            QString path = request.url().path().mid(5);
            if (kDefaultFiles.contains(path))
                path += QLatin1Char('/') + kDefaultFiles.value(path);
            QFile file(QDir(kFixtures).filePath(path));
            const QByteArray type = path.endsWith(QLatin1String(".css")) ? "text/css" : "application/javascript";
            if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)) {
                responder.write("not found", {{"Access-Control-Allow-Origin", "*"}}, QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            served.append(path);
            responder.write(file.readAll(), {{"Content-Type", type}, {"Access-Control-Allow-Origin", "*"}}, QHttpServerResponder::StatusCode::Ok);
        });
        cdn.start();
    }

    void hostileMarkdownShowsAsText()
    {
        const QString markdown = QStringLiteral(
            "# Map <img src=\"x\" onerror=\"window.pwned = 1\">\n"
            "## <script>window.pwned = 2</script> branch\n"
            "- <b onmouseover=\"window.pwned = 3\">bold</b> leaf\n"
            "- <iframe src=\"javascript:window.pwned = 4\"></iframe>\n"
            "- [link](javascript:window.pwned=5)\n");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("mindmap.html"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(mm::markmapExportHtml(markdown, QDateTime::currentDateTime(), mm::AutoloaderPin::bundled()).toUtf8());
        }

        QWebEngineProfile profile; // off the record
        OfflineInterceptor interceptor(cdn.port());
        profile.setUrlRequestInterceptor(&interceptor);
        const auto page = std::make_unique<LoggedPage>(&profile);
        // As a browser opens a saved page: a local file may load scripts from the web.
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        QWebEngineView view;
        view.setPage(page.get());
        view.resize(1000, 700);
        view.show();
        QSignalSpy loaded(page.get(), &QWebEnginePage::loadFinished);
        page->load(QUrl::fromLocalFile(path));
        QVERIFY(waitFor([&] { return !loaded.isEmpty(); }, 20000));
        QVERIFY(loaded.first().first().toBool());

        // Drawn, up to the last leaf.
        QVERIFY2(waitFor([&] { return js(*page, QStringLiteral("(document.querySelector('svg') || {}).textContent || ''")).toString().contains(QStringLiteral("link")); },
                         20000),
                 qPrintable(QStringLiteral("served: %1; blocked: %2").arg(served.join(u','), QString::number(interceptor.blocked.size()))));
        QCOMPARE(js(*page, QStringLiteral("document.querySelectorAll('svg g.markmap-node').length")).toInt(), 5); // the root, a branch, three leaves
        QVERIFY(served.contains(QStringLiteral("markmap-autoloader@0.18.12/dist/index.js")));
        const QString text = js(*page, QStringLiteral("document.querySelector('.markmap').textContent")).toString();
        QVERIFY2(text.contains(QStringLiteral("<img src=\"x\" onerror=\"window.pwned = 1\">")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("<script>window.pwned = 2</script>")), qPrintable(text));
        QCOMPARE(js(*page, QStringLiteral("document.querySelectorAll('.markmap img, .markmap script, .markmap b, .markmap iframe, "
                                          ".markmap a[href^=\"javascript\"]').length"))
                     .toInt(),
                 0);
        QCOMPARE(js(*page, QStringLiteral("typeof window.pwned")).toString(), QStringLiteral("undefined"));
        for (const QUrl& url : std::as_const(interceptor.blocked))
            QVERIFY2(url.host() != QLatin1String("cdn.jsdelivr.net"), qPrintable(url.toString()));
        view.setPage(nullptr);
    }
};

QTEST_MAIN(MarkmapExportTest)
#include "markmap_export_test.moc"
