#pragma once

#include "common/widgets/app_dialog.h"
#include "features/canvas/models/canvas_model.h"
#include "features/notes/models/note_model.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

// What an answer of the note chat panel drew on besides web pages and the
// notes of note search: the PDF passages its vector search found, and the
// notes and canvases the open note links to. White dialogs over the panel,
// each a header (icon, title, close), a divider and a scrolling list; they
// change nothing.
namespace vantorel::command {

// The number a passage card shows: its stored index (counted from 0) plus one,
// or its 1-based position in the list when it has no index.
int pdfChunkNumber(const QJsonObject& passage, int position);
// A passage's text as shown and copied; "" without one.
QString pdfChunkText(const QJsonObject& passage);
// The PDF named on the cards: its row's "file_name", else "PDF Document".
QString pdfChunkFileName(const std::optional<pdfviewer::PdfDocumentRow>& pdf);
// A linked note's preview: its plain text, cut to 200 characters followed
// by "..." when longer; "" when its content is no list of operations.
QString linkedNotePreview(const notes::NoteModel& note);

// "PDF 청크 내용 (N개)": one card per passage, in order, each copying its text.
class PdfChunksDialog : public common::AppDialog {
    Q_OBJECT
public:
    PdfChunksDialog(const QList<QJsonObject>& passages, const std::optional<pdfviewer::PdfDocumentRow>& pdf, QWidget* parent);
};

// "참조된 노트 (N개)": a card per linked note; a tap previews the note over the list.
class LinkedNotesDialog : public common::AppDialog {
    Q_OBJECT
public:
    LinkedNotesDialog(state::ProviderContainer& container, const QList<notes::NoteModel>& notes, QWidget* parent);
};

// "참조된 다이어그램 (N개)": a card per linked canvas with the summary of its scene.
class CanvasReferencesDialog : public common::AppDialog {
    Q_OBJECT
public:
    CanvasReferencesDialog(const QList<canvas::CanvasModel>& canvases, QWidget* parent);
};

} // namespace vantorel::command
