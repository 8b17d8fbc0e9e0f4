#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::board {

// One post, one row of board_posts (the view that masks another user's
// anonymous writer as creator_id ""). Written to boards.
struct BoardModel {
    std::optional<QString> id; // the backend's
    QString title;
    QString boardName;
    QJsonArray content; // Delta operations; images {"insert": {"image": url}}
    QString creatorId;  // "" for another user's anonymous post
    QDateTime createdAt;
    QDateTime updatedAt;
    int likeCount = 0; // kept by the backend from like_boards
    bool isAnonymous = false;
    std::optional<QString> anonymousName;

    // Every column but id and anonymous_name is required; like_count and
    // is_anonymous may not be null and every content element is a map.
    // Throws vantorel::Error otherwise.
    static BoardModel fromJson(const QJsonObject& row);
    // The nine written columns (no id), dates with their offset.
    QJsonObject toJson() const;

    bool operator==(const BoardModel&) const = default;
};

// One comment, one row of board_comments; written to comments.
struct CommentModel {
    std::optional<QString> id;
    QString boardId;
    QString creatorId; // "" for another user's anonymous comment
    bool isAnonymous = false;
    std::optional<QString> parentId; // the answered comment of a reply
    QString content;
    QDateTime createdAt;
    std::optional<QString> anonymousName;

    static CommentModel fromJson(const QJsonObject& row);
    // The seven written columns (no id).
    QJsonObject toJson() const;

    bool operator==(const CommentModel&) const = default;
};

} // namespace vantorel::board
