/*
 * Builds a source reference by copying the fields of a note, after refusing a note that has no id
 * yet.
 */
#include "features/notes/models/note_reference.h"

#include "core/error.h"

namespace vantorel::notes {

NoteReference NoteReference::fromNoteModel(const NoteModel& note)
{
    if (!note.id)
        throw Error(QStringLiteral("A note reference needs a stored note"), QStringLiteral("no_id"));
    return NoteReference{*note.id, note.title, note.content, note.creatorId, note.createdAt, note.likesCount};
}

} // namespace vantorel::notes
