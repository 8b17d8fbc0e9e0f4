/*
 * Serves the editor page and its fonts over loopback HTTP. The constructor does nearly all the
 * work: it loads the page into memory, reads the list of font names, registers the routes and only
 * then starts listening. Page requests are answered from the bytes in memory, while a font is read
 * from disk for each request. The route handlers use this object's members, so the server must not
 * outlive them; being declared last, it is destroyed first.
 */
#include "features/canvas/services/canvas_page_server.h"

#include "core/error.h"
#include "core/log.h"
#include "platform/app_paths/assets_dir.h"
#include "platform/http/loopback_http_server.h"

#include <QDir>
#include <QFile>
#include <QHttpServerResponder>

namespace vantorel::canvas {

namespace {

using Status = QHttpServerResponder::StatusCode;

const QString kFontsPrefix = QStringLiteral("/fonts/");

const QByteArray kPageType = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray kFontType = QByteArrayLiteral("font/woff2");

// Every answer carries its content type and the three Access-Control headers.
void answer(QHttpServerResponder& responder, const QByteArray& body, const QByteArray& contentType, Status status)
{
    responder.write(body,
                    {{"Content-Type", contentType},
                     {"Access-Control-Allow-Origin", "*"},
                     {"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE"},
                     {"Access-Control-Allow-Headers", "Content-Type"}},
                    status);
}

void notFound(QHttpServerResponder& responder)
{
    answer(responder, QByteArrayLiteral("404 Not Found"), kPageType, Status::NotFound);
}

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()), QStringLiteral("asset"));
    return file.readAll();
}

} // namespace

QString CanvasPageServer::defaultFolder() { return QDir(platform::assetsDir()).filePath(QStringLiteral("excalidraw")); }

CanvasPageServer::CanvasPageServer(const QString& folder)
    : fontsFolder_(QDir(folder).filePath(QStringLiteral("fonts")))
{
    // A page that cannot be read throws here, before the server object exists.
    html_ = readWhole(QDir(folder).filePath(QStringLiteral("index.html")));
    // Without the list the page still works, drawn in the system's faces.
    QFile list(QDir(fontsFolder_).filePath(QStringLiteral("fonts.txt")));
    if (list.open(QIODevice::ReadOnly)) {
        // Trimming also drops the carriage return of a CRLF list. Blank lines, such as the one
        // after a final newline, are skipped, so a bare "/fonts/" finds no entry.
        for (const QByteArray& line : list.readAll().split('\n'))
            if (const QString name = QString::fromUtf8(line.trimmed()); !name.isEmpty())
                fonts_.insert(name);
    } else {
        vlog::warn("⚠️ canvas fonts list missing: ", list.fileName());
    }

    server_ = std::make_unique<platform::LoopbackHttpServer>();
    const auto page = [this](const QHttpServerRequest&, QHttpServerResponder& responder) {
        answer(responder, html_, kPageType, Status::Ok);
    };
    server_->route("*", QStringLiteral("/"), page);
    server_->route("*", QStringLiteral("/index.html"), page);
    // The part after the 7-character prefix must equal a listed name: "/fonts/a.woff2" looks up
    // "a.woff2", and a name with extra folders or ".." fails unless the list holds that very text.
    server_->route("GET", kFontsPrefix + QLatin1Char('*'), [this](const QHttpServerRequest& request,
                                                                  QHttpServerResponder& responder) {
        // Only a name of the list picks a file, and the path is made of that entry.
        const auto listed = fonts_.constFind(request.url().path().mid(kFontsPrefix.size()));
        if (listed == fonts_.constEnd()) {
            notFound(responder);
            return;
        }
        QFile file(QDir(fontsFolder_).filePath(*listed));
        // A listed font whose file is missing or unreadable gets the same 404 as an unlisted one.
        if (!file.open(QIODevice::ReadOnly)) {
            notFound(responder);
            return;
        }
        answer(responder, file.readAll(), kFontType, Status::Ok);
    });
    server_->fallback([](const QHttpServerRequest&, QHttpServerResponder& responder) { notFound(responder); });
    // Port 0 lets the system pick a free port, which start returns for the log. It comes after the
    // routes so that the first request already finds them.
    vlog::info("로컬 HTTP 서버 시작됨: http://127.0.0.1:", server_->start(0));
}

// Defined here because the header only forward-declares LoopbackHttpServer, and unique_ptr needs
// the full type to delete it.
CanvasPageServer::~CanvasPageServer() = default;

quint16 CanvasPageServer::port() const { return server_->port(); }

QString CanvasPageServer::pageUrl() const { return server_->baseUrl() + QLatin1Char('/'); }

} // namespace vantorel::canvas
