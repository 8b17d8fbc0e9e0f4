/*
 * Converts links between notes to and from their rows and makes changed copies of them. The id is
 * read when the row has one but is not written, so a link built in memory has none until it is
 * read back.
 */
#include "features/notes/models/note_relation_model.h"

#include "core/json.h"

namespace vantorel::notes {

NoteRelationModel NoteRelationModel::fromJson(const QJsonObject& row)
{
    NoteRelationModel r;
    r.id = json::optString(row, QStringLiteral("id"));
    r.sourceNoteId = json::requireString(row, QStringLiteral("source_note_id"));
    r.targetNoteId = json::requireString(row, QStringLiteral("target_note_id"));
    r.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    return r;
}

QJsonObject NoteRelationModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("source_note_id"), sourceNoteId},
        {QStringLiteral("target_note_id"), targetNoteId},
        {QStringLiteral("creator_id"), creatorId},
    };
}

NoteRelationModel NoteRelationModel::copyWith(const Changes& c) const
{
    NoteRelationModel r = *this;
    // An inner empty optional clears the id, while an empty Changes::id keeps it.
    if (c.id)
        r.id = *c.id;
    if (c.sourceNoteId)
        r.sourceNoteId = *c.sourceNoteId;
    if (c.targetNoteId)
        r.targetNoteId = *c.targetNoteId;
    if (c.creatorId)
        r.creatorId = *c.creatorId;
    return r;
}

} // namespace vantorel::notes
