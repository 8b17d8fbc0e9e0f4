/*
 * Turns saved scripts and their cells from database rows into models and back, and decides who may
 * read or reuse a script. Reading is strict on ids, names, cell order and times, which throw when
 * missing, and lenient on the other keys, which fall back to defaults. The two permission checks
 * both rest on isOwner and differ in whether the share level counts.
 */
#include "features/automation/models/custom_script_model.h"

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

#include <QJsonArray>

namespace vantorel::automation {

CustomScriptCellModel CustomScriptCellModel::fromJson(const QJsonObject& row)
{
    CustomScriptCellModel cell;
    cell.id = json::requireString(row, QStringLiteral("id"));
    cell.scriptId = json::requireString(row, QStringLiteral("script_id"));
    cell.cellOrder = int(json::requireInt(row, QStringLiteral("cell_order")));
    // A row without code_content gives an empty cell instead of failing the whole script.
    cell.codeContent = json::optString(row, QStringLiteral("code_content")).value_or(QString());
    cell.cellType = json::optString(row, QStringLiteral("cell_type")).value_or(QStringLiteral("python"));
    cell.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    cell.updatedAt = fields::requireTime(row, QStringLiteral("updated_at"));
    return cell;
}

QJsonObject CustomScriptCellModel::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("script_id"), scriptId},
            {QStringLiteral("cell_order"), cellOrder},
            {QStringLiteral("code_content"), codeContent},
            {QStringLiteral("cell_type"), cellType},
            {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
            {QStringLiteral("updated_at"), timeutil::toIso(updatedAt)}};
}

CustomScriptModel CustomScriptModel::fromJson(const QJsonObject& row)
{
    CustomScriptModel script;
    script.id = json::requireString(row, QStringLiteral("id"));
    script.userId = json::requireString(row, QStringLiteral("user_id"));
    script.name = json::requireString(row, QStringLiteral("name"));
    script.description = json::optString(row, QStringLiteral("description"));
    script.isPublic = json::optBool(row, QStringLiteral("is_public")).value_or(false);
    // A row without a share level counts as "fork_edit", so once such a script is public, other
    // signed-in users can view its code.
    script.shareLevel = json::optString(row, QStringLiteral("share_level")).value_or(QStringLiteral("fork_edit"));
    script.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    script.updatedAt = fields::requireTime(row, QStringLiteral("updated_at"));
    // Cells keep the order of the array: cell_order is read but not sorted by, so the row has to
    // arrive with its cells in order. An element that is no object turns into an empty one and
    // throws on its missing id.
    for (const QJsonValue& cell : json::optArray(row, QStringLiteral("custom_script_cells")).value_or(QJsonArray()))
        script.customScriptCells.append(CustomScriptCellModel::fromJson(cell.toObject()));
    script.likesCount = int(json::optInt(row, QStringLiteral("likes_count")).value_or(0));
    script.usageCount = int(json::optInt(row, QStringLiteral("usage_count")).value_or(0));
    script.isLikedByCurrentUser = json::optBool(row, QStringLiteral("is_liked_by_current_user")).value_or(false);
    return script;
}

QJsonObject CustomScriptModel::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("name"), name},
            {QStringLiteral("description"), fields::nullable(description)},
            {QStringLiteral("is_public"), isPublic},
            {QStringLiteral("share_level"), shareLevel},
            {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
            {QStringLiteral("updated_at"), timeutil::toIso(updatedAt)}};
}

bool CustomScriptModel::isOwner(const std::optional<QString>& u) const { return u && *u == userId; }

// For a public script with share level "private", a signed-in user who is not the owner gets false
// here but true from canAddToScenario: the script can be used without its code being shown.
bool CustomScriptModel::canViewCode(const std::optional<QString>& u) const
{
    if (!u)
        return false;
    return isOwner(u) || (isPublic && shareLevel == QStringLiteral("fork_edit"));
}

bool CustomScriptModel::canAddToScenario(const std::optional<QString>& u) const
{
    if (!u)
        return false;
    return isOwner(u) || isPublic;
}

} // namespace vantorel::automation
