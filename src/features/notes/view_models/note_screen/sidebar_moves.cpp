/*
 * Answers what a move in the sidebar needs to know, from the lists handed in and without keeping
 * state: whether the target lies inside the dragged folder, whether a title is taken there, and
 * which new title and message a clash gives. The dragPayload pair packs a row's JSON object into
 * MIME data and unpacks it again, with none for foreign or malformed data.
 */
#include "features/notes/view_models/note_screen/sidebar_moves.h"

#include <QJsonDocument>

namespace vantorel::notes {

bool isFolderAncestor(const QList<FolderModel>& folders, const QString& draggedId, const FolderTarget& target)
{
    // Each step climbs one parent; a loop in stored rows ends after every folder was seen.
    std::optional<QString> at = target;
    // The bound allows one comparison more than there are folders, so a target equal to the
    // dragged id matches even with an empty list. A top-level target has no value and gives false
    // at once.
    for (qsizetype steps = 0; at && steps <= folders.size(); ++steps) {
        if (*at == draggedId)
            return true;
        const auto found = std::find_if(folders.begin(), folders.end(), [&](const FolderModel& f) { return f.id == at; });
        if (found == folders.end() || !found->parentId)
            return false;
        at = found->parentId;
    }
    return false;
}

bool hasDuplicateNoteTitle(const QList<NoteModel>& notes, const FolderTarget& folder, const QString& title,
                           const std::optional<QString>& excludeId)
{
    return std::any_of(notes.begin(), notes.end(), [&](const NoteModel& n) {
        // Two empty folders compare equal, so top-level notes clash with each other. Testing
        // excludeId first matters: without it, a note lacking an id would equal an absent
        // excludeId and be skipped.
        return n.title == title && n.folderId == folder && !(excludeId && n.id == excludeId);
    });
}

bool hasDuplicateCanvasTitle(const QList<canvas::CanvasModel>& canvases, const FolderTarget& folder,
                             const QString& title, const std::optional<QString>& excludeId)
{
    return std::any_of(canvases.begin(), canvases.end(), [&](const canvas::CanvasModel& c) {
        return c.title == title && c.folderId == folder && !(excludeId && c.id == excludeId);
    });
}

FolderTarget pdfFolderOf(const pdfviewer::PdfDocumentRow& row)
{
    const QJsonValue folder = row.value(QStringLiteral("folder_id"));
    if (!folder.isString() || folder.toString().isEmpty())
        return std::nullopt;
    return folder.toString();
}

bool hasDuplicatePdfTitle(const QList<pdfviewer::PdfDocumentRow>& rows, const FolderTarget& folder, const QString& name)
{
    return std::any_of(rows.begin(), rows.end(), [&](const pdfviewer::PdfDocumentRow& r) {
        return pdfviewer::pdfDocumentFileName(r) == name && pdfFolderOf(r) == folder;
    });
}

QString uniqueTitleForMove(bool clashes, const QString& title)
{
    return clashes ? title + QStringLiteral(" 1") : title;
}

QString renameMessage(const QString& oldTitle, const QString& newTitle)
{
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the old title
    // stays as it is.
    return QStringLiteral("동일 제목이 있어 \"%1\" → \"%2\"로 변경되었습니다.").arg(oldTitle, newTitle);
}

namespace dragPayload {

QMimeData* toMime(const QJsonObject& payload)
{
    auto* mime = new QMimeData();
    mime->setData(mimeType, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return mime;
}

std::optional<QJsonObject> fromMime(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(mimeType))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(mime->data(mimeType));
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace dragPayload

} // namespace vantorel::notes
