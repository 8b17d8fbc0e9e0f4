/*
 * Converts a merge request between its JSON row and the struct, and makes changed copies. The
 * column names appear in both fromJson and toJson and have to stay the same in the two.
 */
#include "features/notes/models/merge_request_model.h"

#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::notes {

// The first required field that throws ends the reading, so no partly filled request is returned.
MergeRequestModel MergeRequestModel::fromJson(const QJsonObject& row)
{
    MergeRequestModel m;
    m.id = json::requireString(row, QStringLiteral("id"));
    m.originalNoteId = json::optString(row, QStringLiteral("original_note_id"));
    m.forkedNoteId = json::requireString(row, QStringLiteral("forked_note_id"));
    m.previousVersionNoteId = json::requireString(row, QStringLiteral("previous_version_note_id"));
    m.title = json::requireString(row, QStringLiteral("title"));
    m.description = json::requireString(row, QStringLiteral("description"));
    m.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    // Kept as plain text; it is not compared with the known statuses here.
    m.status = json::requireString(row, QStringLiteral("status"));
    m.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    return m;
}

// The id goes out with the other fields, so it has to be set beforehand: an empty one is written
// as an empty string.
QJsonObject MergeRequestModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("original_note_id"), fields::nullable(originalNoteId)},
        {QStringLiteral("previous_version_note_id"), previousVersionNoteId},
        {QStringLiteral("forked_note_id"), forkedNoteId},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), description},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("status"), status},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
    };
}

// Copies everything, then applies the given changes. With only status set to "merged", the result
// keeps its id, notes and texts and differs in the status alone.
MergeRequestModel MergeRequestModel::copyWith(const Changes& c) const
{
    MergeRequestModel m = *this;
    if (c.id)
        m.id = *c.id;
    // Two levels: an outer optional holding nullopt removes the link to the original note, an
    // empty outer one keeps it.
    if (c.originalNoteId)
        m.originalNoteId = *c.originalNoteId;
    if (c.forkedNoteId)
        m.forkedNoteId = *c.forkedNoteId;
    if (c.previousVersionNoteId)
        m.previousVersionNoteId = *c.previousVersionNoteId;
    if (c.title)
        m.title = *c.title;
    if (c.description)
        m.description = *c.description;
    if (c.creatorId)
        m.creatorId = *c.creatorId;
    if (c.status)
        m.status = *c.status;
    if (c.createdAt)
        m.createdAt = *c.createdAt;
    return m;
}

} // namespace vantorel::notes
