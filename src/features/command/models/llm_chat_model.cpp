/*
 * Reads a chat room row into the struct and writes the columns for a new row, failing on a row
 * that lacks its owner, title or time.
 */
#include "features/command/models/llm_chat_model.h"

#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::command {

LlmChatModel LlmChatModel::fromJson(const QJsonObject& row)
{
    LlmChatModel room;
    // Read leniently, unlike the texts below: a room without an id is still valid, since toJson
    // never writes one.
    room.id = json::optString(row, QStringLiteral("id"));
    room.userId = json::requireString(row, QStringLiteral("user_id"));
    room.title = json::requireString(row, QStringLiteral("title"));
    room.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    room.isSave = fields::flag(row, QStringLiteral("is_save"));
    return room;
}

OrderedJson LlmChatModel::toJson() const
{
    return OrderedJson::object({{QStringLiteral("user_id"), userId},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
                                {QStringLiteral("is_save"), isSave}});
}

} // namespace vantorel::command
