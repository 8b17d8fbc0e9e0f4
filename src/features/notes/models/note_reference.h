#pragma once

#include "features/notes/models/note_model.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>

namespace vantorel::notes {

// A read-only copy of a note that answers carry as their sources.
struct NoteReference {
    QString id;
    QString title;
    QJsonArray content;
    QString creatorId;
    QDateTime createdAt;
    int likesCount = 0;

    // The note must have an id: one without is a programming error and throws vantorel::Error.
    static NoteReference fromNoteModel(const NoteModel& note);

    bool operator==(const NoteReference&) const = default;
};

} // namespace vantorel::notes
