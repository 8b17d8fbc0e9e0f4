/*
 * Converts a mention between its JSON row and the struct, and makes changed copies of it. fromJson
 * and toJson use the same column names, so a renamed column has to change in both.
 */
#include "features/mention/models/mention_model.h"

#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::mention {

// Fills a local value, so when a required field throws, the caller gets no half-read mention.
MentionModel MentionModel::fromJson(const QJsonObject& row)
{
    MentionModel m;
    m.id = json::requireString(row, QStringLiteral("id"));
    m.commentId = json::requireString(row, QStringLiteral("comment_id"));
    m.fromUserId = json::requireString(row, QStringLiteral("from_user_id"));
    m.toUserId = json::requireString(row, QStringLiteral("to_user_id"));
    m.boardId = json::requireString(row, QStringLiteral("board_id"));
    m.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    m.isRead = fields::flag(row, QStringLiteral("is_read"));
    m.isAnonymous = fields::flag(row, QStringLiteral("is_anonymous"));
    m.anonymousName = json::optString(row, QStringLiteral("anonymous_name"));
    m.content = json::requireString(row, QStringLiteral("content"));
    return m;
}

QJsonObject MentionModel::toJson() const
{
    // Both branches for to_user_id are wrapped in QJsonValue because the conditional operator
    // needs a common type for null and text.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("comment_id"), commentId},
        {QStringLiteral("from_user_id"), fromUserId},
        {QStringLiteral("to_user_id"), toUserId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(toUserId)},
        {QStringLiteral("board_id"), boardId},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
        {QStringLiteral("is_read"), isRead},
        {QStringLiteral("is_anonymous"), isAnonymous},
        {QStringLiteral("anonymous_name"), fields::nullable(anonymousName)},
        {QStringLiteral("content"), content},
    };
}

// Starts from a full copy and overwrites just the fields set in c; this mention itself stays as it
// is.
MentionModel MentionModel::copyWith(const Changes& c) const
{
    MentionModel m = *this;
    if (c.id)
        m.id = *c.id;
    if (c.commentId)
        m.commentId = *c.commentId;
    if (c.fromUserId)
        m.fromUserId = *c.fromUserId;
    if (c.toUserId)
        m.toUserId = *c.toUserId;
    if (c.boardId)
        m.boardId = *c.boardId;
    if (c.createdAt)
        m.createdAt = *c.createdAt;
    // The test asks whether a value was given, not whether it is true: a change holding false
    // still turns a read mention back to unread.
    if (c.isRead)
        m.isRead = *c.isRead;
    if (c.isAnonymous)
        m.isAnonymous = *c.isAnonymous;
    // The outer optional says whether to change the name, the inner one is the new name. An outer
    // one holding nullopt clears the name, an empty outer one keeps it.
    if (c.anonymousName)
        m.anonymousName = *c.anonymousName;
    if (c.content)
        m.content = *c.content;
    return m;
}

} // namespace vantorel::mention
