#pragma once

#include "features/canvas/models/canvas_model.h"
#include "features/notes/models/note_model.h"
#include "features/notes/models/note_relation_model.h"
#include "features/pdfviewer/models/pdf_document_row.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::notes {

// One vertex of the graph of relations. A vertex is identified by `key`, its
// type and item id, so two notes with one title stay two vertices and a tag
// text equal to a title names another vertex; `id` is the label.
struct GraphVertex {
    QString key;       // "note:<id>", "canvas:<id>", "pdf:<id>" or "tag:<tag text>"
    QString id;        // the label: title, file name or tag text
    QString tag;       // the item's id, or the tag text
    QString type;      // "note", "canvas", "pdf" or "tag"
    QString title;
    QString createdAt; // "yyyy-MM-dd HH:mm" in local time, "Unknown" or "Tag group"
    QStringList tags;  // the shown tags of a note; a tag vertex holds its own text
    bool operator==(const GraphVertex&) const = default;
};

struct GraphEdge {
    QString srcKey, dstKey; // the vertex keys it joins
    QString srcId, dstId;   // their labels
    QString edgeName;       // "tag_to_note", "note_to_note", "note_to_canvas" or "note_to_pdf"
    int ranking = 1;
    bool operator==(const GraphEdge&) const = default;
};

struct GraphDescription {
    QList<GraphVertex> vertexes;
    QList<GraphEdge> edges;
    QMap<QString, QColor> tagColorMap;    // the tags whose vertices are shown
    QMap<QString, QColor> allTagColorMap; // every tag of every note considered
    QStringList tagOrder;                 // the shown tags in the order first met
};

// What the graph is made of, as the host hands it over.
struct GraphInputs {
    QList<NoteModel> notes;
    QList<canvas::CanvasModel> canvases;
    QList<pdfviewer::PdfDocumentRow> pdfs;
    QHash<QString, QStringList> noteTags; // note id -> its tags in normal form
};

struct GraphFilters {
    QString searchQuery;
    std::optional<QString> selectedTag;
    bool showNotes = true;
    bool showCanvases = true;
    bool showPdfs = true;
    bool operator==(const GraphFilters&) const = default;
};

QString graphVertexKey(const QString& type, const QString& itemId);

// Builds the graph description of the notes workspace and keeps the last one:
// asked again with equal inputs it hands back the same description.
class RelationGraph {
public:
    // The description for these inputs; the inputs' notes are compared by id and title only.
    const GraphDescription& generate(const GraphInputs& inputs, const GraphFilters& filters,
                                     const QList<NoteRelationModel>& relations);
    // How many times a description was computed (not taken from the cache).
    int computations() const { return computations_; }

    static QList<NoteModel> filteredNotes(const GraphInputs& inputs, const GraphFilters& filters);
    static QList<canvas::CanvasModel> filteredCanvases(const GraphInputs& inputs, const GraphFilters& filters);
    static QList<pdfviewer::PdfDocumentRow> filteredPdfs(const GraphInputs& inputs, const GraphFilters& filters);

private:
    struct CacheKey {
        QList<NoteRelationModel> relations;
        QStringList noteIds, noteTitles;
        QHash<QString, QStringList> noteTags;
        QList<canvas::CanvasModel> canvases;
        QList<pdfviewer::PdfDocumentRow> pdfs;
        GraphFilters filters;
        bool operator==(const CacheKey&) const = default;
    };
    static GraphDescription compute(const GraphInputs& inputs, const GraphFilters& filters,
                                    const QList<NoteRelationModel>& relations);

    std::optional<CacheKey> cacheKey_;
    GraphDescription cached_;
    int computations_ = 0;
};

} // namespace vantorel::notes
