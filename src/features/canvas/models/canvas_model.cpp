/*
 * Converts a canvas between its table row and the record in memory, and its scene between JSON
 * text and a decoded value. fromJson() and toJson() use the same column names and have to change
 * together. Nothing here stores anything: the edits only alter the record or a copy and stamp
 * updatedAt.
 */
#include "features/canvas/models/canvas_model.h"

#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::canvas {


CanvasModel CanvasModel::fromJson(const QJsonObject& row)
{
    CanvasModel c;
    c.id = json::optString(row, QStringLiteral("id"));
    c.title = json::requireString(row, QStringLiteral("title"));
    c.content = json::optString(row, QStringLiteral("content")).value_or(QString());
    c.canvasType = json::optString(row, QStringLiteral("canvas_type")).value_or(QStringLiteral("excalidraw"));
    // A row without a creation time gets the moment of reading, so reading it twice gives two
    // different times.
    c.createdAt = fields::optTime(row, QStringLiteral("created_at")).value_or(QDateTime::currentDateTime());
    c.updatedAt = fields::optTime(row, QStringLiteral("updated_at"));
    c.folderId = json::optString(row, QStringLiteral("folder_id"));
    c.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    c.isShared = fields::flag(row, QStringLiteral("is_shared"));
    return c;
}

OrderedJson CanvasModel::toJson() const
{
    // folder_id is written even when there is no folder, unlike id and updated_at, which are left
    // out when absent.
    OrderedJson row = OrderedJson::object({
        {QStringLiteral("title"), title},
        {QStringLiteral("content"), content},
        {QStringLiteral("canvas_type"), canvasType},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
        {QStringLiteral("folder_id"), OrderedJson(fields::nullable(folderId))},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("is_shared"), isShared},
    });
    if (id)
        row.insert(QStringLiteral("id"), *id);
    if (updatedAt)
        row.insert(QStringLiteral("updated_at"), timeutil::toIso(*updatedAt));
    return row;
}

CanvasModel CanvasModel::copyWith(const Changes& changes) const
{
    CanvasModel c = *this;
    if (changes.content)
        c.content = *changes.content;
    if (changes.creatorId)
        c.creatorId = *changes.creatorId;
    // Only the outer optional is tested. A change that holds an inner none therefore passes the
    // test and clears the folder.
    if (changes.folderId)
        c.folderId = *changes.folderId;
    if (changes.id)
        c.id = *changes.id;
    if (changes.title)
        c.title = *changes.title;
    c.updatedAt = changes.updatedAt.value_or(QDateTime::currentDateTime());
    return c;
}

void CanvasModel::setExcalidrawContent(const OrderedJson& scene)
{
    content = QString::fromUtf8(scene.toJsonText());
    updatedAt = QDateTime::currentDateTime();
}

std::optional<QJsonValue> CanvasModel::getExcalidrawContent() const
{
    // Empty text is a canvas without a scene, not a parse error, so it returns before anything is
    // logged.
    if (content.isEmpty())
        return std::nullopt;
    try {
        return json::parse(content.toUtf8());
    } catch (const std::exception& e) {
        vlog::error("Error parsing Excalidraw content: ", e.what());
        return std::nullopt;
    }
}

} // namespace vantorel::canvas
