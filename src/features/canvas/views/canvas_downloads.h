#pragma once

#include <QObject>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace vantorel::canvas {

// The plain name a file from the page is written under: the part after the
// last "/" or "\"; none for "", "." and "..".
std::optional<QString> plainFileName(const QString& name);

// Files the canvas page hands over (exports as Base64, downloads by address),
// written into a folder the user picks. An existing file is replaced only
// when the user says so. Progress and outcomes go to the status line.
class CanvasDownloads : public QObject {
    Q_OBJECT
public:
    // Shows a line on the screen; a timed one is cleared a little later.
    using StatusLine = std::function<void(const QString& text, bool timed)>;

    CanvasDownloads(QWidget* dialogParent, StatusLine status, QObject* parent = nullptr);

    // Decodes standard Base64 strictly and writes it under the file's plain name.
    QCoro::Task<> saveBase64File(QString data, QString fileName);
    // Downloads an http(s) address with one GET and writes its body.
    QCoro::Task<> download(QUrl url, QString suggestedName);

private:
    // The path to write, after the folder picker and, for an existing file, the
    // user's yes; none when the user cancelled (the status line says so).
    QCoro::Task<std::optional<QString>> chooseTarget(QString fileName, QString cancelledText);
    void show(const QString& text, bool timed);

    QPointer<QWidget> dialogParent_;
    StatusLine status_;
};

} // namespace vantorel::canvas
