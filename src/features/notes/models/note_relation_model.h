#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::notes {

// One row of note_relations: a link from a note to a note, canvas or PDF.
struct NoteRelationModel {
    std::optional<QString> id; // absent until inserted
    QString sourceNoteId;      // the note holding the link
    QString targetNoteId;      // the linked note, canvas or PDF
    QString creatorId;

    // source_note_id, target_note_id and creator_id are required; throws vantorel::Error otherwise.
    static NoteRelationModel fromJson(const QJsonObject& row);
    // source_note_id, target_note_id, creator_id; never id.
    QJsonObject toJson() const;

    struct Changes {
        std::optional<std::optional<QString>> id;
        std::optional<QString> sourceNoteId;
        std::optional<QString> targetNoteId;
        std::optional<QString> creatorId;
    };
    NoteRelationModel copyWith(const Changes& changes) const;

    bool operator==(const NoteRelationModel&) const = default;
};

} // namespace vantorel::notes
