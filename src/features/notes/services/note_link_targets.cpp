/*
 * Resolves links to notes, canvases and PDF documents, some of which carry only a title or file
 * name. extractLinksFromDocument walks the embeds in order and gathers pairs of id and kind, while
 * the find functions look up one target by its text. The pointers they return point into the
 * caller's list and hold only while that list lives unchanged.
 */
#include "features/notes/services/note_link_targets.h"

#include "core/delta/note_embeds.h"

#include <QRegularExpression>

namespace vantorel::notes {

namespace {

// Three passes, so a better match anywhere in the list beats a looser one before it: for "Plan", a
// later "Plan" wins over an earlier "Planning". Matching is case-sensitive, and within a pass the
// first item wins.
template <typename T>
const T* byTitle(const QList<T>& items, const QString& title)
{
    for (const T& item : items)
        if (item.title == title)
            return &item;
    for (const T& item : items)
        if (item.title.contains(title))
            return &item;
    // Every string contains the empty one, so without the check an untitled item would match any
    // title.
    for (const T& item : items)
        if (!item.title.isEmpty() && title.contains(item.title))
            return &item;
    return nullptr;
}

} // namespace

bool isValidUuid(const QString& text)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return uuid.match(text).hasMatch();
}

const NoteModel* findByLegacyTitle(const QList<NoteModel>& notes, const QString& title)
{
    return byTitle(notes, title);
}

const canvas::CanvasModel* findByLegacyTitle(const QList<canvas::CanvasModel>& canvases, const QString& title)
{
    return byTitle(canvases, title);
}

const pdfviewer::PdfDocumentRow* findPdfByName(const QList<pdfviewer::PdfDocumentRow>& rows, const QString& name)
{
    for (const auto& row : rows)
        if (pdfviewer::pdfDocumentFileName(row).compare(name, Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

QList<std::pair<QString, QString>> extractLinksFromDocument(const Delta& document, const NoteLinkLists& lists)
{
    QList<std::pair<QString, QString>> links;
    auto add = [&](const QString& id, const QString& kind) {
        if (id.isEmpty())
            return;
        // Ids are compared without their kind, so each id appears once, at its first place and
        // with its first kind.
        for (const auto& l : links)
            if (l.first == id)
                return;
        links.append({id, kind});
    };
    for (const DeltaOp& op : document.ops()) {
        if (!op.isEmbed())
            continue;
        const QString type = op.embedType();
        const QString value = op.embedValue().toString();
        if (type == note_embeds::kNoteLink || type == note_embeds::kCanvasLink) {
            const note_embeds::LinkValue link = note_embeds::decodeLinkValue(value);
            const QString kind = type == note_embeds::kNoteLink ? QStringLiteral("note") : QStringLiteral("canvas");
            // A link that is not legacy counts only by its id; without one it is skipped and never
            // looked up by title.
            if (!link.legacy) {
                if (link.id)
                    add(*link.id, kind);
                continue;
            }
            // Legacy titles: exact titles first among the user's items, then every readable one.
            if (type == note_embeds::kNoteLink) {
                // The loops run on after a match, but !n keeps the first, so the user's own note
                // beats another readable one of the same title. Partial titles do not count here,
                // unlike in findByLegacyTitle.
                const NoteModel* n = nullptr;
                for (const auto* list : {&lists.notes, &lists.allAccessibleNotes})
                    for (const NoteModel& m : *list)
                        if (!n && m.title == value)
                            n = &m;
                if (n && n->id)
                    add(*n->id, kind);
            } else {
                const canvas::CanvasModel* c = nullptr;
                for (const auto* list : {&lists.canvases, &lists.allAccessibleCanvases})
                    for (const canvas::CanvasModel& m : *list)
                        if (!c && m.title == value)
                            c = &m;
                if (c && c->id)
                    add(*c->id, kind);
            }
        } else if (type == note_embeds::kPdfLink) {
            if (const auto* row = findPdfByName(lists.pdfDocuments, value))
                add(pdfviewer::pdfDocumentId(*row), QStringLiteral("pdf"));
        }
    }
    return links;
}

} // namespace vantorel::notes
