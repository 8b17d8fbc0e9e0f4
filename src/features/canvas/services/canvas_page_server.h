#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>

namespace vantorel::platform {
class LoopbackHttpServer;
}

namespace vantorel::canvas {

// The canvas page of one editor screen on a free loopback port: the page
// at "/" and "/index.html" (any method, query ignored), the editor's fonts
// at "/fonts/<name>" for the names its build listed in fonts/fonts.txt, and
// 404 "404 Not Found" for anything else. The page and 404 answers carry the
// page's content type and three Access-Control headers; nothing of a request
// ever reaches a file path.
class CanvasPageServer {
public:
    // The page folder: index.html, fonts/fonts.txt and the fonts.
    static QString defaultFolder();

    // Reads the page (before anything is bound) and listens. Throws
    // vantorel::Error when the page cannot be read or no port is free.
    explicit CanvasPageServer(const QString& folder);
    ~CanvasPageServer();
    CanvasPageServer(const CanvasPageServer&) = delete;
    CanvasPageServer& operator=(const CanvasPageServer&) = delete;

    quint16 port() const;
    QString pageUrl() const; // "http://127.0.0.1:<port>/"
    const QByteArray& html() const { return html_; }

private:
    QString fontsFolder_;
    QByteArray html_;
    QSet<QString> fonts_;
    std::unique_ptr<platform::LoopbackHttpServer> server_;
};

} // namespace vantorel::canvas
