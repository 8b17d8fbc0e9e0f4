#pragma once

#include "core/delta/delta.h"
#include "features/canvas/models/canvas_model.h"
#include "features/notes/models/note_model.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <QList>
#include <QString>
#include <utility>

namespace vantorel::notes {

// What links of the open note can point at: the user's notes, canvases and
// PDF rows, and every note and canvas the user may read.
struct NoteLinkLists {
    QList<NoteModel> notes;
    QList<NoteModel> allAccessibleNotes;
    QList<canvas::CanvasModel> canvases;
    QList<canvas::CanvasModel> allAccessibleCanvases;
    QList<pdfviewer::PdfDocumentRow> pdfDocuments;
};

// Any version, either letter case.
bool isValidUuid(const QString& text);

// The link targets of a document in order of first appearance, each once:
// (id, "note" | "canvas" | "pdf"). JSON links give their "id"; a legacy
// title is looked up among the user's notes (canvases), then among every
// readable one; a PDF file name matches its row without regard to letter
// case, as a click on the link does.
QList<std::pair<QString, QString>> extractLinksFromDocument(const Delta& document, const NoteLinkLists& lists);

// The first note of the list whose title equals the value, else contains it,
// else is contained in it (legacy note and canvas links).
const NoteModel* findByLegacyTitle(const QList<NoteModel>& notes, const QString& title);
const canvas::CanvasModel* findByLegacyTitle(const QList<canvas::CanvasModel>& canvases, const QString& title);
// The PDF row whose file name equals the name without regard to letter case.
const pdfviewer::PdfDocumentRow* findPdfByName(const QList<pdfviewer::PdfDocumentRow>& rows, const QString& name);

} // namespace vantorel::notes
