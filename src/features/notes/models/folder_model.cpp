/*
 * Reads a folder row, writes one without its id and makes changed copies. Because toJson leaves
 * the id out, a folder sent through toJson and fromJson comes back without it.
 */
#include "features/notes/models/folder_model.h"

#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::notes {

FolderModel FolderModel::fromJson(const QJsonObject& row)
{
    FolderModel f;
    f.id = json::optString(row, QStringLiteral("id"));
    f.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    f.folderName = json::requireString(row, QStringLiteral("folder_name"));
    f.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    f.parentId = json::optString(row, QStringLiteral("parent_id"));
    return f;
}

QJsonObject FolderModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("folder_name"), folderName},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
        {QStringLiteral("parent_id"), fields::nullable(parentId)},
    };
}

// Fields not set in c keep the value of this folder, which is not changed.
FolderModel FolderModel::copyWith(const Changes& c) const
{
    FolderModel f = *this;
    if (c.id)
        f.id = *c.id;
    if (c.creatorId)
        f.creatorId = *c.creatorId;
    if (c.folderName)
        f.folderName = *c.folderName;
    if (c.createdAt)
        f.createdAt = *c.createdAt;
    // To move a folder to the top level, pass an outer optional holding nullopt; an empty outer
    // one leaves the parent as it is.
    if (c.parentId)
        f.parentId = *c.parentId;
    return f;
}

} // namespace vantorel::notes
