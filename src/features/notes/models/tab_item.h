#pragma once

#include "features/canvas/models/canvas_model.h"
#include "features/notes/models/note_model.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <QHashFunctions>
#include <QString>
#include <variant>

namespace vantorel::notes {

enum class TabType { Note, Pdf, Canvas };

// One open tab of the notes screen. `item` is the opened object itself.
struct TabItem {
    QString id; // note id, PDF document id, or canvas id ("canvas-<n>" for an unstored canvas)
    QString title;
    TabType type = TabType::Note;
    std::variant<NoteModel, pdfviewer::PdfDocumentRow, canvas::CanvasModel> item;

    // Tabs are the same when their ids and types are: opening an equal tab selects the open one.
    friend bool operator==(const TabItem& a, const TabItem& b) { return a.id == b.id && a.type == b.type; }
};

size_t qHash(const TabItem& tab, size_t seed = 0) noexcept;

} // namespace vantorel::notes
