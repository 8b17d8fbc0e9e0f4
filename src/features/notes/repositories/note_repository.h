#pragma once

#include "core/state/stream.h"
#include "features/notes/models/folder_model.h"
#include "features/notes/models/merge_request_model.h"
#include "features/notes/models/note_comment_model.h"
#include "features/notes/models/note_model.h"
#include "features/notes/models/note_relation_model.h"
#include "features/notes/services/text_similarity.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::notes {

// The notes, folders, links and likes of the notes library, over the one
// backend client. It keeps no cache: every call asks the backend, whose row
// rules decide what a user may read and write. Writes of notes, folders and
// links also filter by owner, so a write to another user's row changes
// nothing and is no error. Failures reach the caller unless a method says
// otherwise.
class NoteRepository {
public:
    explicit NoteRepository(backend::BackendClient& client);

    // Notes, oldest first, each with its like count taken from note_likes.
    QCoro::Task<QList<NoteModel>> fetchMyNotes(QString userId);
    // Every note the user may read (no filter of our own), oldest first.
    QCoro::Task<QList<NoteModel>> fetchAllAccessibleNotes();
    // The readable notes among these ids, oldest first.
    QCoro::Task<QList<NoteModel>> fetchReadableNotes(QStringList ids);
    // Exactly one note, with its stored like count; a missing one fails (PGRST116).
    QCoro::Task<NoteModel> getNote(QString noteId);
    // The new row's id.
    QCoro::Task<std::optional<QString>> insertNote(NoteModel note);
    // A note without an id writes nothing. Logs and rethrows a failure. True
    // when a row was written (false for another user's note).
    QCoro::Task<bool> updateNote(NoteModel note, QString userId);
    // True when a row was deleted (false for another user's note).
    QCoro::Task<bool> deleteNote(QString noteId, QString userId);
    // The note, live; an error "Note not found" while no such row is readable.
    state::Stream<NoteModel> streamNote(const QString& noteId) const;

    QCoro::Task<QList<FolderModel>> fetchMyFolders(QString userId);
    QCoro::Task<std::optional<QString>> insertFolder(FolderModel folder);
    QCoro::Task<> updateFolder(FolderModel folder, QString userId);
    // Writes only the name, so the folder keeps its place among the oldest first.
    QCoro::Task<> renameFolder(QString folderId, QString folderName, QString userId);
    QCoro::Task<> updateFolderParent(QString folderId, std::optional<QString> parentId, QString userId);
    QCoro::Task<> deleteFolder(QString folderId, QString userId);

    // A failed insert is logged and swallowed.
    QCoro::Task<> createNoteRelation(NoteRelationModel relation);
    QCoro::Task<> deleteNoteRelation(QString creatorId, QString sourceNoteId, QString targetNoteId);
    // The user's links from or to the note.
    QCoro::Task<QList<NoteRelationModel>> getRelationsNote(QString noteId, QString userId);
    // Every link the user made, in one read.
    QCoro::Task<QList<NoteRelationModel>> getUserRelations(QString userId);
    // The user's links, live.
    state::Stream<QList<NoteRelationModel>> fetchNoteRelations(const QString& userId) const;
    // How often readable notes link to the note; 0 when the read fails.
    QCoro::Task<int> getQuotesCount(QString noteId);

    QCoro::Task<bool> hasUserLikedNote(QString noteId, QString userId);
    // Removes the user's like when there is one, else adds it (at most one row
    // per user and note, however often it runs). True when liked afterwards.
    QCoro::Task<bool> toggleNoteLike(QString noteId, QString userId);

    // At most ten notes that fit the keyword, ranked against the whole
    // question: a backend query by the keyword (every readable note when it
    // finds none), local word, spaceless and question tests, then a similarity
    // score. Never fails: a failure gives an empty list.
    QCoro::Task<QList<NoteModel>> searchNotes(QString keyword, QString question);

    // The note's comments, live, by creation time (oldest first when ascending).
    state::Stream<QList<NoteCommentModel>> streamComments(const QString& noteId, bool ascending) const;
    QCoro::Task<> addComment(NoteCommentModel comment);
    // Deletes one comment and, by the table's cascade, its replies at every
    // depth. Fails ("not_changed") when no row was deleted: gone, or not the caller's.
    QCoro::Task<> deleteComment(QString commentId);

    // Forks and merge requests (note_fork_repository.cpp).

    // A snapshot of the note's title, content and folder in note_forks; its
    // id, or nothing (logged) when the insert fails.
    QCoro::Task<std::optional<QString>> createFork(NoteModel note, QString creatorId, QString originalNoteId);
    // Exactly one fork, read as a private note of its creator.
    QCoro::Task<NoteModel> getForkNote(QString forkId);
    // The fork, live; an error "Fork not found" while no such row is readable.
    state::Stream<NoteModel> streamForkNote(const QString& forkId) const;
    // An open request. Refuses an absent or empty fork id before writing.
    QCoro::Task<> createMergeRequest(QString creatorId, QString description, std::optional<QString> forkedNoteId,
                                     QString originalNoteId, std::optional<QString> previousVersionNoteId,
                                     QString title);
    // The note's requests, live, in the stream's order.
    state::Stream<QList<MergeRequestModel>> streamMergeRequests(const QString& originalNoteId) const;
    // The user's own requests, live, newest first.
    state::Stream<QList<MergeRequestModel>> streamUserMergeRequests(const QString& creatorId) const;
    QCoro::Task<MergeRequestModel> getMergeRequest(QString requestId);
    // Fails when no row changed (gone, no longer open, or not the caller's to decide).
    QCoro::Task<> updateMergeRequestStatus(QString requestId, QString status);
    // The request and its two forks, in that order; forks already gone are no error.
    QCoro::Task<> deleteMergeRequestAndFork(QString requestId);
    // updateNote that reads the written row back and fails when none changed.
    QCoro::Task<NoteModel> updateOwnNote(NoteModel note, QString userId);

    const TextSimilarity& similarity() const { return similarity_; }

private:
    backend::BackendClient& client_;
    TextSimilarity similarity_;
};

} // namespace vantorel::notes
