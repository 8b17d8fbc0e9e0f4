/*
 * Fills the note screen's main area with a canvas editor or a PDF viewer and rebuilds that child
 * when the state's open document becomes another one. Both refresh() calls read the
 * NoteScreenState and compare the key or id kept from last time, so repeating them for the same
 * document leaves the widget alone. Scenes travel back through a callback into updateCanvas, while
 * the state reaches the live editor through the finishLiveCanvas hook. Both areas hold the state
 * by reference, so it must outlive them.
 */
#include "features/notes/views/note_screen/note_document_areas.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "features/notes/view_models/note_screen_state.h"
#include "features/pdfviewer/views/pdf_viewer_widget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

NoteCanvasArea::NoteCanvasArea(NoteScreenState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("canvasArea"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    state_.finishLiveCanvas = [self = QPointer<NoteCanvasArea>(this)](int key, bool cleanUp) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->finish(key, cleanUp);
    };
}

NoteCanvasArea::~NoteCanvasArea()
{
    state_.finishLiveCanvas = {};
}

void NoteCanvasArea::refresh()
{
    const std::optional<canvas::CanvasModel> open = state_.openCanvas();
    if (!open) {
        dropEditor();
        return;
    }
    const int key = state_.excalidrawKey(state_.selectedCanvasIndex());
    if (editor_ && key == editorKey_) {
        editor_->setCanvas(*open); // a rename or an adopted id follows
        return;
    }
    dropEditor();
    // The editor may hand its last scene over after this area has gone.
    auto onScene = [state = QPointer<NoteScreenState>(&state_)](const canvas::CanvasModel& c) {
        if (state)
            state->updateCanvas(c);
    };
    editor_ = new canvas::ExcalidrawScreen(*open, onScene, this, options_);
    editorKey_ = key;
    layout()->addWidget(editor_);
}

void NoteCanvasArea::dropEditor()
{
    if (!editor_)
        return;
    // Its teardown hands a last scene over unless it was finished already.
    QPointer<canvas::ExcalidrawScreen> old = editor_;
    editor_ = nullptr;
    editorKey_ = 0;
    // Hidden at once, but deleted from the event loop, so editor code still on the call stack can
    // return first.
    old->hide();
    old->deleteLater();
}

QCoro::Task<bool> NoteCanvasArea::finish(int key, bool cleanUp)
{
    // A local guarded pointer follows this editor across the awaits, even when dropEditor() clears
    // editor_ meanwhile. A key of another editor gives false.
    QPointer<canvas::ExcalidrawScreen> editor = editor_;
    if (!editor || key != editorKey_)
        co_return false;
    co_await editor->saveCurrentDiagram();
    if (editor && cleanUp)
        co_await editor->fullCleanup();
    co_return true;
}

NotePdfArea::NotePdfArea(NoteScreenState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("pdfArea"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    missing_ = new QWidget(this);
    missing_->setObjectName(QStringLiteral("pdfMissing"));
    auto* centre = new QVBoxLayout(missing_);
    centre->addStretch();
    auto* icon = new QLabel(missing_);
    icons::setLabelIcon(icon, icons::material::error, 48, common::themecolors::red);
    centre->addWidget(icon, 0, Qt::AlignHCenter);
    centre->addSpacing(16);
    auto* text = new QLabel(QStringLiteral("선택된 PDF 문서를 찾을 수 없습니다."), missing_);
    text->setObjectName(QStringLiteral("pdfMissingText"));
    centre->addWidget(text, 0, Qt::AlignHCenter);
    centre->addStretch();
    column->addWidget(missing_);
    missing_->hide();
}

pdfviewer::PdfViewerWidget* NotePdfArea::viewer() const { return viewer_; }

// isHidden() reports the explicit hide, so the answer holds while the area itself is off screen.
bool NotePdfArea::showsMissing() const { return !missing_->isHidden(); }

void NotePdfArea::refresh()
{
    const std::optional<QString> selected = state_.selectedPdfId();
    const std::optional<pdfviewer::PdfDocumentRow> row = state_.openPdf();
    // The viewer survives a missing row only while it is not the shown area. With its PDF selected
    // behind a note it stays; once shown without a row it is dropped and the message takes its
    // place.
    const bool keep = viewer_ && selected && *selected == viewerId_ && (row || !state_.showsPdfViewer());
    if (!keep && viewer_) {
        viewer_->hide();
        viewer_->deleteLater();
        viewer_ = nullptr;
        viewerId_.clear();
    }
    missing_->setVisible(state_.showsPdfViewer() && selected && !row);
    if (!row || viewer_)
        return;
    // Keyed by the PDF id: another PDF builds a fresh viewer.
    viewer_ = new pdfviewer::PdfViewerWidget(state_.container(), *row, this);
    viewer_->setObjectName(QStringLiteral("pdfViewer_") + *selected);
    viewerId_ = *selected;
    layout()->addWidget(viewer_);
}

} // namespace vantorel::notes
