#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::mention {

// One row of mentions: someone replied to a user's comment.
struct MentionModel {
    QString id;         // a random UUID made by the application
    QString commentId;  // the comment replied to (a note or a board comment)
    QString fromUserId; // who replied
    QString toUserId;   // who is told; the backend sets it to the comment's author
    QString boardId;    // the board post, or the note of a note comment
    QDateTime createdAt;
    bool isRead = false;
    bool isAnonymous = false;
    std::optional<QString> anonymousName;
    QString content; // the message shown to the told user

    // id, comment_id, from_user_id, to_user_id, board_id, created_at and content
    // are required; missing flags are false. Throws vantorel::Error otherwise.
    static MentionModel fromJson(const QJsonObject& row);
    // All ten columns, created_at with its UTC offset; an empty to_user_id goes as null.
    QJsonObject toJson() const;

    struct Changes {
        std::optional<QString> id;
        std::optional<QString> commentId;
        std::optional<QString> fromUserId;
        std::optional<QString> toUserId;
        std::optional<QString> boardId;
        std::optional<QDateTime> createdAt;
        std::optional<bool> isRead;
        std::optional<bool> isAnonymous;
        std::optional<std::optional<QString>> anonymousName;
        std::optional<QString> content;
    };
    MentionModel copyWith(const Changes& changes) const;

    bool operator==(const MentionModel&) const = default;
};

} // namespace vantorel::mention
