#pragma once

#include "core/delta/delta.h"
#include "features/notes/models/note_model.h"

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <optional>

namespace vantorel::notes {

// Per note, in memory: whether the user is editing it for a merge request,
// and the document as it stood when that began.
struct NoteForkState {
    bool isForkEditing = false;
    std::optional<QJsonArray> tempContent;
};

// The fork states of one notes screen; entries are replaced, never removed.
class NoteForkStates {
public:
    // The stored state, or a fresh one (not stored).
    NoteForkState get(const QString& noteId) const { return states_.value(noteId); }
    // Without content the earlier kept content stays.
    void update(const QString& noteId, bool isForkEditing, std::optional<QJsonArray> tempContent = std::nullopt);

private:
    QHash<QString, NoteForkState> states_;
};

// Only the creator of a private note writes it directly; a shared note
// changes through merge requests, also for its creator.
bool canEditNote(const NoteModel& note, const QString& userId);

// How a note was opened decides its read-only rule: from the sidebar (and
// after every change) a shared note stays editable so that edits can become
// a merge request; by link or tab it is read-only unless the user may write it.
enum class OpenRule { sidebar, strict };
bool opensReadOnly(const NoteModel& note, const QString& userId, const NoteForkState& fork, OpenRule rule);

// A stored content as a document; an empty one (logged) when it cannot be read.
Delta documentOrEmpty(const QJsonArray& content);

// What a save writes: the document without slash placeholders.
Delta sanitizeDeltaAndCollectPlaceholders(const Delta& document);

// Whether two documents differ in anything but inline tag styling (the
// shared-note edit check; tags are styled, never typed).
bool differsBeyondTags(const Delta& a, const Delta& b);

// The title a save gives a note: the first line, trimmed, or "Untitled".
QString titleFromPlainText(const QString& plainText);

} // namespace vantorel::notes
