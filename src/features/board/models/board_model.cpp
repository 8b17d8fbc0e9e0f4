/*
 * Converts board posts and comments between JSON rows and their models. The two directions are not
 * mirror images: fromJson reads an optional id, while toJson leaves it out, so a model written and
 * read back has lost its id. A key name has to be changed in both directions together.
 */
#include "features/board/models/board_model.h"

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

namespace vantorel::board {


namespace {

// Checks only that each element is an object, not what it holds; an empty array passes. For
// [{"insert":"a"}, 5] the second element throws, and the whole row is refused.
QJsonArray requireOps(const QJsonObject& row)
{
    const QJsonArray ops = json::requireArray(row, QStringLiteral("content"));
    for (const QJsonValue& op : ops)
        if (!op.isObject())
            throw Error(QStringLiteral("content: every operation must be a map"), QStringLiteral("json"));
    return ops;
}

} // namespace

// Fills a local model, so an exception on the way leaves the caller without a half-read post.
BoardModel BoardModel::fromJson(const QJsonObject& row)
{
    BoardModel b;
    b.id = json::optString(row, QStringLiteral("id"));
    b.title = json::requireString(row, QStringLiteral("title"));
    b.boardName = json::requireString(row, QStringLiteral("board_name"));
    b.content = requireOps(row);
    b.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    b.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    b.updatedAt = fields::requireTime(row, QStringLiteral("updated_at"));
    b.likeCount = int(json::requireInt(row, QStringLiteral("like_count")));
    b.isAnonymous = json::requireBool(row, QStringLiteral("is_anonymous"));
    b.anonymousName = json::optString(row, QStringLiteral("anonymous_name"));
    return b;
}

// Writes content back as the array it was read as, without repeating the check on its elements.
QJsonObject BoardModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("title"), title},
        {QStringLiteral("board_name"), boardName},
        {QStringLiteral("content"), content},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("is_anonymous"), isAnonymous},
        {QStringLiteral("anonymous_name"), fields::nullable(anonymousName)},
        {QStringLiteral("like_count"), likeCount},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
        {QStringLiteral("updated_at"), timeutil::toIso(updatedAt)},
    };
}

// Unlike a post, a comment has plain string content. Its parent_id is optional, as are id and
// anonymous_name.
CommentModel CommentModel::fromJson(const QJsonObject& row)
{
    CommentModel c;
    c.id = json::optString(row, QStringLiteral("id"));
    c.boardId = json::requireString(row, QStringLiteral("board_id"));
    c.creatorId = json::requireString(row, QStringLiteral("creator_id"));
    c.isAnonymous = json::requireBool(row, QStringLiteral("is_anonymous"));
    c.parentId = json::optString(row, QStringLiteral("parent_id"));
    c.content = json::requireString(row, QStringLiteral("content"));
    c.createdAt = fields::requireTime(row, QStringLiteral("created_at"));
    c.anonymousName = json::optString(row, QStringLiteral("anonymous_name"));
    return c;
}

// Leaves out the id, as the post does, and passes the two optional fields through
// fields::nullable.
QJsonObject CommentModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("board_id"), boardId},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("is_anonymous"), isAnonymous},
        {QStringLiteral("parent_id"), fields::nullable(parentId)},
        {QStringLiteral("content"), content},
        {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
        {QStringLiteral("anonymous_name"), fields::nullable(anonymousName)},
    };
}

} // namespace vantorel::board
