#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

class QWidget;

// The stand-alone HTML file of a mind map that a user saves.
namespace vantorel::common::mindmap {

// The autoloader the exported file loads: the exact version bundled with the
// mind-map page, by file path, with the integrity of that file.
struct AutoloaderPin {
    QString version;
    QString file;
    QString integrity;

    QString url() const;
    // From "markmap/autoloader.json" in the assets folder (written by the page build).
    static AutoloaderPin bundled();
};

// "mindmap_20250307_0905.html" for that local time.
QString markmapFileName(const QDateTime& localTime);

// The exported document for `markdown` at that local time.
QString markmapExportHtml(const QString& markdown, const QDateTime& localTime, const AutoloaderPin& pin);

// Asks where to save (the save dialog) and writes the document there, with the
// notices over `context`: nothing to save (orange), saved (green), failed (red).
// A cancelled dialog ends it silently. Gives the path written, or empty.
QCoro::Task<QString> saveMarkmapAsHtml(QWidget* context, QString markdown, QDateTime localTime);

} // namespace vantorel::common::mindmap
