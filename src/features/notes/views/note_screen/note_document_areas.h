#pragma once

#include "features/canvas/views/excalidraw_screen.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace vantorel::pdfviewer {
class PdfViewerWidget;
}

namespace vantorel::notes {

class NoteScreenState;

// The main area while a canvas is open: the canvas editor of the open canvas,
// one editor per editor key, its scenes going to the state. It installs the
// state's way of finishing the live editor (its last scene, its clean-up).
class NoteCanvasArea : public QWidget {
    Q_OBJECT
public:
    NoteCanvasArea(NoteScreenState& state, QWidget* parent);
    ~NoteCanvasArea() override;

    // For editors made from now on (tests shorten the waits, serve a stand-in page).
    void setEditorOptions(canvas::ExcalidrawScreenOptions options) { options_ = std::move(options); }
    // Follows the state: the open canvas's editor (a fresh one for another
    // key), or none when no canvas is open.
    void refresh();
    canvas::ExcalidrawScreen* editor() const { return editor_; }

private:
    QCoro::Task<bool> finish(int key, bool cleanUp);
    void dropEditor();

    NoteScreenState& state_;
    canvas::ExcalidrawScreenOptions options_;
    QPointer<canvas::ExcalidrawScreen> editor_;
    int editorKey_ = 0;
};

// The main area while a PDF is open: the viewer of the open PDF's row, a
// fresh one for another PDF id, or the message that the row is missing. The
// viewer stays while its PDF is the selected one, also behind a note.
class NotePdfArea : public QWidget {
    Q_OBJECT
public:
    NotePdfArea(NoteScreenState& state, QWidget* parent);

    void refresh();
    pdfviewer::PdfViewerWidget* viewer() const;
    bool showsMissing() const;

private:
    NoteScreenState& state_;
    QPointer<pdfviewer::PdfViewerWidget> viewer_;
    QString viewerId_;
    QWidget* missing_;
};

} // namespace vantorel::notes
