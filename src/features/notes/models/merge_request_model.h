#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::notes {

// One row of merge_requests: a proposal to replace a note's content with a fork's.
struct MergeRequestModel {
    QString id;
    std::optional<QString> originalNoteId; // the note the request would change
    QString forkedNoteId;                  // note_forks row with the proposed content
    QString previousVersionNoteId;         // note_forks row with the content as it was
    QString title;
    QString description;
    QString creatorId;
    QString status; // "open", "merged" or "rejected"
    QDateTime createdAt;

    // Every field but original_note_id is required; throws vantorel::Error otherwise.
    static MergeRequestModel fromJson(const QJsonObject& row);
    // Every field including id, created_at with its UTC offset.
    QJsonObject toJson() const;

    struct Changes {
        std::optional<QString> id;
        std::optional<std::optional<QString>> originalNoteId;
        std::optional<QString> forkedNoteId;
        std::optional<QString> previousVersionNoteId;
        std::optional<QString> title;
        std::optional<QString> description;
        std::optional<QString> creatorId;
        std::optional<QString> status;
        std::optional<QDateTime> createdAt;
    };
    MergeRequestModel copyWith(const Changes& changes) const;

    bool operator==(const MergeRequestModel&) const = default;
};

} // namespace vantorel::notes
