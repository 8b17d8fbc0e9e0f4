/*
 * Maps a note row to a value and back, and builds changed copies of it. fromJson checks the
 * columns as it reads, toJson gives the one column set that inserts and updates share, and
 * copyWith starts from the whole note and overlays what was given. The creation time is held
 * twice, as a QDateTime and as detail of the row's own text, so the two have to change together.
 */
#include "features/notes/models/note_model.h"

#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::notes {

NoteModel NoteModel::fromJson(const QJsonObject& row)
{
    NoteModel note;
    note.id = json::optString(row, QStringLiteral("id"));
    note.title = json::requireString(row, QStringLiteral("title"));
    note.content = json::requireArray(row, QStringLiteral("content"));
    note.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    note.folderId = json::optString(row, QStringLiteral("folder_id"));
    note.isShared = fields::flag(row, QStringLiteral("is_shared"));
    note.canFork = fields::flag(row, QStringLiteral("can_fork"));
    note.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    // requireTime has already thrown for a missing created_at, so the text is there when it is
    // read this second time.
    note.createdAtDetail = timeutil::detailOf(row.value(QStringLiteral("created_at")).toString());
    note.likesCount = int(json::optInt(row, QStringLiteral("likes_count")).value_or(0));
    note.sharingType = sharingTypeFromJson(row.value(QStringLiteral("sharing_type")));
    note.sharedWith = fields::textList(row, QStringLiteral("shared_with"));
    return note;
}

QJsonObject NoteModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("content"), content},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("folder_id"), fields::nullable(folderId)},
        {QStringLiteral("is_shared"), isShared},
        {QStringLiteral("can_fork"), canFork},
        {QStringLiteral("likes_count"), likesCount},
        {QStringLiteral("sharing_type"), sharingTypeText(sharingType)},
        {QStringLiteral("shared_with"), QJsonArray::fromStringList(sharedWith)},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
    };
}

NoteModel NoteModel::copyWith(const Changes& c) const
{
    NoteModel n = *this;
    // The outer optional says whether to change the field, the inner one is the new value. An
    // inner empty optional clears the id, while assigning plain std::nullopt empties the outer one
    // and changes nothing. folderId works the same way, which is how a note moves to the top
    // level.
    if (c.id)
        n.id = *c.id;
    if (c.title)
        n.title = *c.title;
    if (c.content)
        n.content = *c.content;
    if (c.creatorId)
        n.creatorId = *c.creatorId;
    if (c.folderId)
        n.folderId = *c.folderId;
    if (c.isShared)
        n.isShared = *c.isShared;
    if (c.canFork)
        n.canFork = *c.canFork;
    // The detail describes the old text, so a new time resets it; otherwise the new time would be
    // paired with the old microseconds and zone.
    if (c.createdAt)
        n.createdAt = *c.createdAt, n.createdAtDetail = {};
    if (c.likesCount)
        n.likesCount = *c.likesCount;
    if (c.sharingType)
        n.sharingType = *c.sharingType;
    if (c.sharedWith)
        n.sharedWith = *c.sharedWith;
    return n;
}

size_t qHash(const NoteModel& note, size_t seed) noexcept
{
    // Takes in just the fields that operator== compares, so equal notes hash alike. An absent id
    // hashes like an empty one, which costs no more than a collision, as equality still tells them
    // apart.
    return (::qHash(note.id.value_or(QString()), seed)) ^ ::qHash(note.likesCount, seed);
}

} // namespace vantorel::notes
