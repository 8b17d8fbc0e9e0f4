#pragma once

#include "core/time.h"
#include "features/notes/models/sharing_type.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::notes {

// One row of notes. `content` is the note body as the editor stores it: the
// JSON list of its Delta operations (vantorel::Delta::fromJson reads it).
struct NoteModel {
    std::optional<QString> id; // absent until inserted
    QString title;
    QJsonArray content;
    QString creatorId;
    std::optional<QString> folderId; // null at the top level
    bool isShared = false;
    bool canFork = false;
    QDateTime createdAt;
    // The microseconds and zone of created_at as the row wrote them, which
    // QDateTime drops; prompts write the time with them.
    timeutil::TimeTextDetail createdAtDetail;
    int likesCount = 0;
    SharingType sharingType = SharingType::Private;
    QStringList sharedWith; // member ids of an only_members note

    // title, content, creator_id and created_at are required; a missing flag is
    // false, a missing count 0, a missing or unknown sharing type private.
    // Throws vantorel::Error (code "type") on a missing or mistyped field.
    static NoteModel fromJson(const QJsonObject& row);
    // Every column but id (inserts let the backend assign it), created_at with its UTC offset.
    QJsonObject toJson() const;

    struct Changes {
        std::optional<std::optional<QString>> id;
        std::optional<QString> title;
        std::optional<QJsonArray> content;
        std::optional<QString> creatorId;
        std::optional<std::optional<QString>> folderId;
        std::optional<bool> isShared;
        std::optional<bool> canFork;
        std::optional<QDateTime> createdAt;
        std::optional<int> likesCount;
        std::optional<SharingType> sharingType;
        std::optional<QStringList> sharedWith;
    };
    NoteModel copyWith(const Changes& changes) const;

    // Notes are the same value when their ids and like counts are: sets of
    // search results rely on it. Every other field is ignored.
    friend bool operator==(const NoteModel& a, const NoteModel& b)
    {
        return a.id == b.id && a.likesCount == b.likesCount;
    }
};

size_t qHash(const NoteModel& note, size_t seed = 0) noexcept;

} // namespace vantorel::notes
