#pragma once

#include "features/canvas/models/canvas_model.h"
#include "features/notes/models/folder_model.h"
#include "features/notes/models/note_model.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <QJsonObject>
#include <QList>
#include <QMimeData>
#include <QString>
#include <optional>

namespace vantorel::notes {

using FolderTarget = std::optional<QString>; // a folder id, or none for the top level

// Whether `target` is the dragged folder itself or lies below it.
bool isFolderAncestor(const QList<FolderModel>& folders, const QString& draggedId, const FolderTarget& target);

// Whether a note of `notes` has exactly this title in this folder (other
// than `excludeId`).
bool hasDuplicateNoteTitle(const QList<NoteModel>& notes, const FolderTarget& folder, const QString& title,
                           const std::optional<QString>& excludeId = std::nullopt);

// The same for canvases, and for PDF rows by "file_name" and "folder_id".
bool hasDuplicateCanvasTitle(const QList<canvas::CanvasModel>& canvases, const FolderTarget& folder,
                             const QString& title, const std::optional<QString>& excludeId = std::nullopt);
bool hasDuplicatePdfTitle(const QList<pdfviewer::PdfDocumentRow>& rows, const FolderTarget& folder, const QString& name);
// A PDF row's folder: none for null, absent or an empty text.
FolderTarget pdfFolderOf(const pdfviewer::PdfDocumentRow& row);

// A title that clashes in its new folder gets " 1", once, untested.
QString uniqueTitleForMove(bool clashes, const QString& title);

// "동일 제목이 있어 "<old>" → "<new>"로 변경되었습니다."
QString renameMessage(const QString& oldTitle, const QString& newTitle);

// What a dragged sidebar row carries: {"type", "id", "index", "folderId"}.
namespace dragPayload {
inline const QString mimeType = QStringLiteral("application/x-vantorel-sidebar-item");
QMimeData* toMime(const QJsonObject& payload);
std::optional<QJsonObject> fromMime(const QMimeData* mime);
} // namespace dragPayload

} // namespace vantorel::notes
