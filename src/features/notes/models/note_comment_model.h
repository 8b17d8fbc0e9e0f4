#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::notes {

// One row of note_comments. A reply names the comment it answers in
// parentId (a tree of any depth); its text begins with "@<name> ".
struct NoteCommentModel {
    std::optional<QString> id;
    QString noteId;
    QString creatorId;
    QString content;
    QDateTime createdAt;
    std::optional<QString> parentId; // null for a comment on the note itself
    bool isAnonymous = false;

    // note_id, creator_id, content and created_at are required; throws vantorel::Error otherwise.
    static NoteCommentModel fromJson(const QJsonObject& row);
    // Every column but id, created_at with its UTC offset.
    QJsonObject toJson() const;

    bool operator==(const NoteCommentModel&) const = default;
};

} // namespace vantorel::notes
