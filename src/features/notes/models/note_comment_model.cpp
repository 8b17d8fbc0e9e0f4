/*
 * Converts a comment between its table row and the in-memory value. Reading accepts a row without
 * id or parent, while writing leaves the id out, so a comment that is read and written again does
 * not carry its identity.
 */
#include "features/notes/models/note_comment_model.h"

#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::notes {

NoteCommentModel NoteCommentModel::fromJson(const QJsonObject& row)
{
    NoteCommentModel c;
    c.id = json::optString(row, QStringLiteral("id"));
    c.noteId = json::requireString(row, QStringLiteral("note_id"));
    c.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    c.content = json::requireString(row, QStringLiteral("content"));
    c.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    c.parentId = json::optString(row, QStringLiteral("parent_id"));
    c.isAnonymous = fields::flag(row, QStringLiteral("is_anonymous"));
    return c;
}

QJsonObject NoteCommentModel::toJson() const
{
    // parent_id is listed for a top-level comment too, with fields::nullable turning the empty
    // optional into the column's value.
    return QJsonObject{
        {QStringLiteral("note_id"), noteId},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("content"), content},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
        {QStringLiteral("parent_id"), fields::nullable(parentId)},
        {QStringLiteral("is_anonymous"), isAnonymous},
    };
}

} // namespace vantorel::notes
