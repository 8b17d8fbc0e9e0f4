/*
 * Turns notes, canvases, PDFs and stored relations into the vertices and edges of one graph,
 * narrowed by search text, selected tag and item type. generate() builds a key from its arguments
 * and runs compute() only when that key differs from the last one. compute() adds the filtered
 * items as vertices, with the tag edges along the way, and then joins relations between vertices
 * it has already added. That order matters: the relation pass tests both ends against the finished
 * vertex list, so no edge points at an item that was filtered out.
 */
#include "features/notes/services/relation_graph.h"

#include "common/utils/tag_utils.h"

#include <QJsonDocument>
#include <QSet>

namespace vantorel::notes {

namespace {

const QString noteType = QStringLiteral("note");
const QString canvasType = QStringLiteral("canvas");
const QString pdfType = QStringLiteral("pdf");
const QString tagType = QStringLiteral("tag");

// Shown in local time to the minute, as every time on screen.
QString minuteText(const QDateTime& time) { return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// The caller lower-cases the query once per pass; only the text is lower-cased here, so a query
// with capitals would never match.
bool contains(const QString& text, const QString& lowerQuery) { return text.toLower().contains(lowerQuery); }

// The search reads the operations as JSON text, so a query can match key names and attribute
// values as well as the written words.
QString contentText(const QJsonArray& content)
{
    return QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact));
}

} // namespace

QString graphVertexKey(const QString& type, const QString& itemId) { return type + QLatin1Char(':') + itemId; }

QList<NoteModel> RelationGraph::filteredNotes(const GraphInputs& inputs, const GraphFilters& filters)
{
    const QString query = filters.searchQuery.toLower();
    QList<NoteModel> kept;
    for (const NoteModel& note : inputs.notes) {
        // An empty query keeps every note. The title is tested first, so the content is serialised
        // only when the title does not match.
        if (!query.isEmpty() && !contains(note.title, query) && !contains(contentText(note.content), query))
            continue;
        if (filters.selectedTag && !tag_utils::extractTagsFromDelta(note.content).contains(*filters.selectedTag))
            continue;
        kept.append(note);
    }
    return kept;
}

QList<canvas::CanvasModel> RelationGraph::filteredCanvases(const GraphInputs& inputs, const GraphFilters& filters)
{
    // Canvases have no tags in this graph, so a selected tag leaves none of them, whatever the
    // query says.
    if (filters.selectedTag)
        return {};
    const QString query = filters.searchQuery.toLower();
    QList<canvas::CanvasModel> kept;
    for (const canvas::CanvasModel& canvas : inputs.canvases)
        if (query.isEmpty() || contains(canvas.title, query))
            kept.append(canvas);
    return kept;
}

QList<pdfviewer::PdfDocumentRow> RelationGraph::filteredPdfs(const GraphInputs& inputs, const GraphFilters& filters)
{
    if (filters.selectedTag)
        return {};
    const QString query = filters.searchQuery.toLower();
    QList<pdfviewer::PdfDocumentRow> kept;
    for (const pdfviewer::PdfDocumentRow& row : inputs.pdfs)
        if (query.isEmpty() || contains(pdfviewer::pdfDocumentFileName(row), query))
            kept.append(row);
    return kept;
}

// The reference points at the member cached_, so the next call with different inputs overwrites
// what it shows; a caller that needs the old description must copy it.
const GraphDescription& RelationGraph::generate(const GraphInputs& inputs, const GraphFilters& filters,
                                                const QList<NoteRelationModel>& relations)
{
    // The values follow the field order of CacheKey; the two empty lists are noteIds and
    // noteTitles, filled below.
    CacheKey key{relations, {}, {}, inputs.noteTags, inputs.canvases, inputs.pdfs, filters};
    key.noteIds.reserve(inputs.notes.size());
    key.noteTitles.reserve(inputs.notes.size());
    for (const NoteModel& note : inputs.notes) {
        // A note without an id adds an empty string, so both lists keep one entry per note and the
        // same position means the same note in each.
        key.noteIds.append(note.id.value_or(QString()));
        key.noteTitles.append(note.title);
    }
    if (cacheKey_ && *cacheKey_ == key)
        return cached_;
    cached_ = compute(inputs, filters, relations);
    // The key is stored only after compute() has returned. If it throws, the old key still belongs
    // to the old description.
    cacheKey_ = std::move(key);
    ++computations_;
    return cached_;
}

GraphDescription RelationGraph::compute(const GraphInputs& inputs, const GraphFilters& filters,
                                        const QList<NoteRelationModel>& relations)
{
    GraphDescription graph;
    QList<GraphVertex> tagVertices;
    QSet<QString> tagsSeen; // the set of graph.tagOrder
    QSet<QString> tagEdgeKeys;

    if (filters.showNotes) {
        for (const NoteModel& note : filteredNotes(inputs, filters)) {
            const QString noteId = note.id.value_or(QString());
            const QStringList tags = inputs.noteTags.value(noteId);
            // filteredNotes() looked for the selected tag in the note's content; this looks in the
            // noteTags handed in. A note must pass both.
            if (filters.selectedTag && !tags.contains(*filters.selectedTag))
                continue;
            const QString noteKey = graphVertexKey(noteType, noteId);
            for (const QString& tag : tags) {
                const QColor color = tag_utils::colorForTag(tag);
                // Filled before the selected tag is tested: for a note tagged a and b with a
                // selected, allTagColorMap gets both, while tagColorMap, the tag vertex and the
                // edge are made for a alone.
                graph.allTagColorMap.insert(tag, color);
                if (filters.selectedTag && tag != *filters.selectedTag)
                    continue;
                graph.tagColorMap.insert(tag, color);
                const QString tagKey = graphVertexKey(tagType, tag);
                if (!tagsSeen.contains(tag)) {
                    tagsSeen.insert(tag);
                    graph.tagOrder.append(tag);
                    // Tag vertices are held back so that they follow all notes, canvases and PDFs
                    // in the final list.
                    tagVertices.append({tagKey, tag, tag, tagType, tag, QStringLiteral("Tag group"), {tag}});
                }
                // A tag listed twice for one note gives the same key, such as "x->note:7", and so
                // a single edge.
                const QString edgeKey = tag + QStringLiteral("->") + noteKey;
                if (!tagEdgeKeys.contains(edgeKey)) {
                    tagEdgeKeys.insert(edgeKey);
                    graph.edges.append({tagKey, noteKey, tag, note.title, QStringLiteral("tag_to_note"), 1});
                }
            }
            const QStringList shown = filters.selectedTag ? QStringList{*filters.selectedTag} : tags;
            graph.vertexes.append({noteKey, note.title, noteId, noteType, note.title, minuteText(note.createdAt), shown});
        }
    }
    if (filters.showCanvases) {
        for (const canvas::CanvasModel& canvas : filteredCanvases(inputs, filters)) {
            if (!canvas.id)
                continue; // never stored: nothing to open
            graph.vertexes.append({graphVertexKey(canvasType, *canvas.id), canvas.title, *canvas.id, canvasType,
                                   canvas.title, minuteText(canvas.createdAt), {}});
        }
    }
    if (filters.showPdfs) {
        for (const pdfviewer::PdfDocumentRow& row : filteredPdfs(inputs, filters)) {
            const QString id = pdfviewer::pdfDocumentId(row);
            const QString name = pdfviewer::pdfDocumentFileName(row);
            const std::optional<QDateTime> created = pdfviewer::pdfDocumentCreatedAt(row);
            graph.vertexes.append({graphVertexKey(pdfType, id), name, id, pdfType, name,
                                   created ? minuteText(*created) : QStringLiteral("Unknown"), {}});
        }
    }
    graph.vertexes.append(tagVertices);

    // Shown items by key, so a relation's end is looked up once per relation.
    QSet<QString> shown;
    for (const GraphVertex& vertex : graph.vertexes)
        shown.insert(vertex.key);
    // These maps hold pointers into the lists of `inputs`, which must stay unchanged until
    // compute() returns. They cover unfiltered items too, so a hit still needs the test against
    // `shown`; where an id occurs twice, the first item wins.
    QHash<QString, const NoteModel*> notesById;
    for (const NoteModel& note : inputs.notes)
        if (note.id && !notesById.contains(*note.id))
            notesById.insert(*note.id, &note);
    QHash<QString, const canvas::CanvasModel*> canvasesById;
    for (const canvas::CanvasModel& canvas : inputs.canvases)
        if (canvas.id && !canvasesById.contains(*canvas.id))
            canvasesById.insert(*canvas.id, &canvas);
    QHash<QString, const pdfviewer::PdfDocumentRow*> pdfsById;
    for (const pdfviewer::PdfDocumentRow& row : inputs.pdfs)
        if (!pdfsById.contains(pdfviewer::pdfDocumentId(row)))
            pdfsById.insert(pdfviewer::pdfDocumentId(row), &row);

    // A relation starts at a shown note, so with showNotes off this loop adds nothing. The target
    // id carries no type and is tried as note, canvas, then PDF. A hidden item does not end the
    // search: if "5" is a filtered-out note and also a shown canvas, the edge goes to the canvas.
    for (const NoteRelationModel& relation : relations) {
        const NoteModel* source = notesById.value(relation.sourceNoteId);
        const QString sourceKey = graphVertexKey(noteType, relation.sourceNoteId);
        if (!source || !shown.contains(sourceKey))
            continue;
        const QString target = relation.targetNoteId;
        if (const NoteModel* note = notesById.value(target); note && shown.contains(graphVertexKey(noteType, target))) {
            graph.edges.append({sourceKey, graphVertexKey(noteType, target), source->title, note->title,
                                QStringLiteral("note_to_note"), 1});
        } else if (const canvas::CanvasModel* canvas = canvasesById.value(target);
                   canvas && shown.contains(graphVertexKey(canvasType, target))) {
            graph.edges.append({sourceKey, graphVertexKey(canvasType, target), source->title, canvas->title,
                                QStringLiteral("note_to_canvas"), 1});
        } else if (const pdfviewer::PdfDocumentRow* row = pdfsById.value(target);
                   row && shown.contains(graphVertexKey(pdfType, target))) {
            // A row whose file name is not a text adds nothing.
            const QJsonValue name = row->value(QStringLiteral("file_name"));
            if (name.isString())
                graph.edges.append({sourceKey, graphVertexKey(pdfType, target), source->title, name.toString(),
                                    QStringLiteral("note_to_pdf"), 1});
        }
    }
    return graph;
}

} // namespace vantorel::notes
