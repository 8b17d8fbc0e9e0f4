/*
 * Reads and writes notes, folders, links, comments and likes through the backend client, and runs
 * the keyword search. The helpers at the top build shared queries and turn rows into records; the
 * coroutines await their requests, and the stream methods map a live table stream to models.
 * Changes to existing notes and folders filter on the creator id, so another user's row matches
 * nothing. Failures are handled per method: some log and rethrow, some log and carry on with an
 * empty result, and the rest let the exception through.
 */
#include "features/notes/repositories/note_repository.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "core/error_text.h"
#include "core/json.h"
#include "core/log.h"
#include "core/row_fields.h"
#include "core/state/mapped_stream.h"
#include "features/notes/services/note_search.h"

#include <algorithm>

namespace vantorel::notes {

namespace {

const QString kNotes = QStringLiteral("notes");
const QString kFolders = QStringLiteral("folders");
const QString kRelations = QStringLiteral("note_relations");
const QString kLikes = QStringLiteral("note_likes");
const QString kComments = QStringLiteral("note_comments");
// Asks for the note's columns plus a nested note_likes entry with the number of likes, so one read
// returns notes and counts together. notesWithLikeCounts depends on this shape.
const QString kWithLikeCount = QStringLiteral("*, note_likes: note_likes (count)");
const QString kId = QStringLiteral("id");
const QString kCreatorId = QStringLiteral("creator_id");
const QString kCreatedAt = QStringLiteral("created_at");
const QString kParentId = QStringLiteral("parent_id");
const QString kNoteId = QStringLiteral("note_id");
const QString kUserId = QStringLiteral("user_id");
const QString kSourceNoteId = QStringLiteral("source_note_id");
const QString kTargetNoteId = QStringLiteral("target_note_id");
const QString kNoteNotFound = QStringLiteral("Note not found");

// List reads: every row with its like count taken from the embedded count.
QList<NoteModel> notesWithLikeCounts(const QJsonArray& rows)
{
    // The rows should come from a kWithLikeCount select, since withEmbeddedLikeCount prepares the
    // nested count for fromJson.
    QList<NoteModel> notes;
    notes.reserve(rows.size());
    for (const QJsonValue& row : rows)
        notes.append(NoteModel::fromJson(search::withEmbeddedLikeCount(row.toObject())));
    return notes;
}

// T needs a static fromJson that takes a row object, as the folder, relation and comment models
// have. If it throws for one row, no list is returned.
template <typename T>
QList<T> recordsOf(const QJsonArray& rows)
{
    QList<T> records;
    records.reserve(rows.size());
    for (const QJsonValue& row : rows)
        records.append(T::fromJson(row.toObject()));
    return records;
}

backend::QueryBuilder notesOldestFirst(backend::BackendClient& client)
{
    // Returned without being executed, so that callers can add their own filter first.
    return client.from(kNotes).select(kWithLikeCount).order(kCreatedAt, {.ascending = true});
}

// Matches the title or the text of the first Delta operation. In a note stored as
// [{"insert":"Plan"},{"insert":" budget"}], a pattern for "budget" finds nothing in the content,
// because the word sits in the second operation. searchNotes reads all notes when this query
// returns no row.
backend::QueryBuilder notesMatching(backend::BackendClient& client, const QString& pattern)
{
    // Each pattern travels as one value of its condition; the encoding quotes it
    // so that , . ( ) of the keyword stay inside the pattern.
    return client.from(kNotes).select(kWithLikeCount).orFilter({
        backend::Condition::ilike(QStringLiteral("title"), pattern),
        backend::Condition::ilike(QStringLiteral("content->0->>insert"), pattern),
    });
}

// Covers both directions, the links going out from the note and those pointing at it, but only
// links this user created.
backend::QueryBuilder relationsOfNote(backend::BackendClient& client, const QString& noteId, const QString& userId)
{
    return client.from(kRelations).select().eq(kCreatorId, userId).orFilter({
        backend::Condition::eq(kSourceNoteId, noteId),
        backend::Condition::eq(kTargetNoteId, noteId),
    });
}

backend::QueryBuilder likeInsert(backend::BackendClient& client, const QString& noteId, const QString& userId)
{
    // A second insert of the same pair (two toggles at once) leaves the one row.
    return client.from(kLikes).upsert(QJsonObject{{kNoteId, noteId}, {kUserId, userId}},
                                      {.onConflict = QStringLiteral("note_id,user_id"), .ignoreDuplicates = true});
}

// An empty parent has to be sent as a value: an update without the key would keep the old parent,
// and a folder could not move to the top level.
QJsonObject parentValues(const std::optional<QString>& parentId)
{
    return QJsonObject{{kParentId, fields::nullable(parentId)}};
}

std::optional<QString> idOf(const QJsonObject& row) { return json::optString(row, kId); }

} // namespace

NoteRepository::NoteRepository(backend::BackendClient& client) : client_(client) {}

QCoro::Task<QList<NoteModel>> NoteRepository::fetchMyNotes(QString userId)
{
    const QJsonArray rows = co_await notesOldestFirst(client_).eq(kCreatorId, userId).execute();
    co_return notesWithLikeCounts(rows);
}

QCoro::Task<QList<NoteModel>> NoteRepository::fetchAllAccessibleNotes()
{
    // No owner filter is added, so the backend's row rules alone decide which notes come back.
    const QJsonArray rows = co_await notesOldestFirst(client_).execute();
    co_return notesWithLikeCounts(rows);
}

// The result follows creation time, not the order of ids. An id without a readable row is skipped
// without an error, so there can be fewer notes than ids.
QCoro::Task<QList<NoteModel>> NoteRepository::fetchReadableNotes(QStringList ids)
{
    // A hundred ids a read keeps the request's address short.
    constexpr qsizetype perRead = 100;
    QList<NoteModel> notes;
    // mid takes at most perRead ids from this position: 250 ids make three reads of 100, 100 and
    // 50, and an empty list makes none.
    for (qsizetype from = 0; from < ids.size(); from += perRead) {
        QList<backend::FilterValue> some;
        for (const QString& id : ids.mid(from, perRead))
            some.append(id);
        const QJsonArray rows = co_await notesOldestFirst(client_).in(kId, some).execute();
        notes.append(notesWithLikeCounts(rows));
    }
    // Each read is ordered only within itself, so the joined list has to be sorted again. Being
    // stable, the sort keeps notes of the same time in the order they were read.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const NoteModel& a, const NoteModel& b) { return a.createdAt < b.createdAt; });
    co_return notes;
}

QCoro::Task<NoteModel> NoteRepository::getNote(QString noteId)
{
    // This select asks for no nested count, so the like count is the row's own likes_count column,
    // unlike in the list reads.
    const QJsonObject row = co_await client_.from(kNotes).select().eq(kId, noteId).single();
    co_return NoteModel::fromJson(row);
}

QCoro::Task<std::optional<QString>> NoteRepository::insertNote(NoteModel note)
{
    // toJson leaves out the id, so the inserted row is read back to return the one it was given.
    const QJsonObject row = co_await client_.from(kNotes).insert(note.toJson()).select().single();
    co_return idOf(row);
}

// Answers false when the note has no id or when no row was changed, and throws when the request
// itself fails.
QCoro::Task<bool> NoteRepository::updateNote(NoteModel note, QString userId)
{
    if (!note.id) {
        vlog::error("Error: Cannot update note with null ID");
        co_return false;
    }
    std::exception_ptr failure;
    bool written = false;
    try {
        const QJsonArray rows = co_await client_.from(kNotes)
                                    .update(note.toJson())
                                    .eq(kId, *note.id)
                                    .eq(kCreatorId, userId)
                                    .select(kId)
                                    .execute();
        // The update answers with the ids of the rows it changed, so an empty list means that
        // nothing was written.
        written = !rows.isEmpty();
    } catch (...) {
        // Keeps whatever was thrown, of any type, so that messageOf can describe it for the log
        // before it goes on to the caller.
        failure = std::current_exception();
    }
    if (failure) {
        vlog::error("Error in updateNote: ", messageOf(failure));
        std::rethrow_exception(failure);
    }
    co_return written;
}

// A note that is gone or belongs to someone else is no error here: no row is removed and the
// answer is false.
QCoro::Task<bool> NoteRepository::deleteNote(QString noteId, QString userId)
{
    const QJsonArray rows =
        co_await client_.from(kNotes).remove().eq(kId, noteId).eq(kCreatorId, userId).select(kId).execute();
    co_return !rows.isEmpty();
}

state::Stream<NoteModel> NoteRepository::streamNote(const QString& noteId) const
{
    const backend::TableStream rows =
        client_.realtime().stream(kNotes, {.eq = backend::StreamEq{kId, noteId}});
    return state::mapStream<NoteModel, QJsonObject>(rows.single(kNoteNotFound),
                                             [](const QJsonObject& row) { return NoteModel::fromJson(row); });
}

QCoro::Task<QList<FolderModel>> NoteRepository::fetchMyFolders(QString userId)
{
    const QJsonArray rows =
        co_await client_.from(kFolders).select().eq(kCreatorId, userId).order(kCreatedAt).execute();
    co_return recordsOf<FolderModel>(rows);
}

QCoro::Task<std::optional<QString>> NoteRepository::insertFolder(FolderModel folder)
{
    const QJsonObject row = co_await client_.from(kFolders).insert(folder.toJson()).select().single();
    co_return idOf(row);
}

// This and the folder writes below do not ask for the changed rows and return nothing, so a caller
// cannot tell from them whether a folder matched.
QCoro::Task<> NoteRepository::updateFolder(FolderModel folder, QString userId)
{
    const QString id = folder.id.value_or(QString());
    co_await client_.from(kFolders).update(folder.toJson()).eq(kId, id).eq(kCreatorId, userId).execute();
}

QCoro::Task<> NoteRepository::renameFolder(QString folderId, QString folderName, QString userId)
{
    // Sends folder_name alone, so the folder's other columns keep their values.
    const QJsonObject values{{QStringLiteral("folder_name"), folderName}};
    co_await client_.from(kFolders).update(values).eq(kId, folderId).eq(kCreatorId, userId).execute();
}

QCoro::Task<> NoteRepository::updateFolderParent(QString folderId, std::optional<QString> parentId, QString userId)
{
    const QJsonObject values = parentValues(parentId);
    co_await client_.from(kFolders).update(values).eq(kId, folderId).eq(kCreatorId, userId).execute();
}

QCoro::Task<> NoteRepository::deleteFolder(QString folderId, QString userId)
{
    co_await client_.from(kFolders).remove().eq(kId, folderId).eq(kCreatorId, userId).execute();
}

// A failure is logged and not passed on. The task completes either way, so a caller that must know
// whether the link exists has to read it back.
QCoro::Task<> NoteRepository::createNoteRelation(NoteRelationModel relation)
{
    std::exception_ptr failure;
    try {
        co_await client_.from(kRelations).insert(relation.toJson()).execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        vlog::error("Error ... can't update..", messageOf(failure));
}

QCoro::Task<> NoteRepository::deleteNoteRelation(QString creatorId, QString sourceNoteId, QString targetNoteId)
{
    // All three columns must match, so a link in the opposite direction and other users' links
    // between the same two notes stay.
    co_await client_.from(kRelations)
        .remove()
        .eq(kCreatorId, creatorId)
        .eq(kSourceNoteId, sourceNoteId)
        .eq(kTargetNoteId, targetNoteId)
        .execute();
}

QCoro::Task<QList<NoteRelationModel>> NoteRepository::getRelationsNote(QString noteId, QString userId)
{
    const QJsonArray rows = co_await relationsOfNote(client_, noteId, userId).execute();
    co_return recordsOf<NoteRelationModel>(rows);
}

QCoro::Task<QList<NoteRelationModel>> NoteRepository::getUserRelations(QString userId)
{
    const QJsonArray rows = co_await client_.from(kRelations).select().eq(kCreatorId, userId).execute();
    co_return recordsOf<NoteRelationModel>(rows);
}

state::Stream<QList<NoteRelationModel>> NoteRepository::fetchNoteRelations(const QString& userId) const
{
    // Live counterpart of getUserRelations, with the same filter on the creator.
    const backend::TableStream rows =
        client_.realtime().stream(kRelations, {.eq = backend::StreamEq{kCreatorId, userId}});
    return state::mapStream<QList<NoteRelationModel>, QJsonArray>(
        rows, [](const QJsonArray& list) { return recordsOf<NoteRelationModel>(list); });
}

// Fetches just the ids of the links to this note and counts them here. There is no creator filter,
// so links made by others count too, as far as the backend returns them. A failed read is logged
// and answered with 0, so 0 does not prove that no link exists.
QCoro::Task<int> NoteRepository::getQuotesCount(QString noteId)
{
    std::exception_ptr failure;
    int count = 0;
    try {
        const QJsonArray rows = co_await client_.from(kRelations).select(kId).eq(kTargetNoteId, noteId).execute();
        count = int(rows.size());
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::error("Error getting quotes count: ", messageOf(failure));
        co_return 0;
    }
    co_return count;
}

state::Stream<QList<NoteCommentModel>> NoteRepository::streamComments(const QString& noteId, bool ascending) const
{
    // Replies come in the same flat list as the comments they answer; the tree has to be rebuilt
    // from parentId.
    const backend::TableStream rows = client_.realtime().stream(
        kComments, {.eq = backend::StreamEq{kNoteId, noteId}, .order = backend::StreamOrder{kCreatedAt, ascending}});
    return state::mapStream<QList<NoteCommentModel>, QJsonArray>(rows, recordsOf<NoteCommentModel>);
}

QCoro::Task<> NoteRepository::addComment(NoteCommentModel comment)
{
    co_await client_.from(kComments).insert(comment.toJson()).execute();
}

// The query names no user, so the backend decides who may delete. A refusal shows up as an empty
// list of removed rows, which becomes an error here.
QCoro::Task<> NoteRepository::deleteComment(QString commentId)
{
    const QJsonArray removed = co_await client_.from(kComments).remove().eq(kId, commentId).select(kId).execute();
    if (removed.isEmpty())
        throw Error(QStringLiteral("Comment not deleted: not found or not yours"), QStringLiteral("not_changed"));
}

QCoro::Task<bool> NoteRepository::hasUserLikedNote(QString noteId, QString userId)
{
    const QJsonArray rows = co_await client_.from(kLikes).select().eq(kNoteId, noteId).eq(kUserId, userId).execute();
    co_return !rows.isEmpty();
}

// Reads the current state, flips it and returns the new one: true after a like, false after its
// removal. Reading and writing are separate requests, so another toggle can come in between;
// likeInsert ignores a pair that already exists, and removing a like that is gone matches no row.
QCoro::Task<bool> NoteRepository::toggleNoteLike(QString noteId, QString userId)
{
    std::exception_ptr failure;
    bool likedNow = false;
    try {
        const bool liked = co_await hasUserLikedNote(noteId, userId);
        if (liked) {
            co_await client_.from(kLikes).remove().eq(kNoteId, noteId).eq(kUserId, userId).execute();
        } else {
            co_await likeInsert(client_, noteId, userId).execute();
            likedNow = true;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::error("Error toggling note like: ", messageOf(failure));
        std::rethrow_exception(failure);
    }
    co_return likedNow;
}

namespace {

// The local tests over an answer: read from its text, or as JSON where that reader cannot.
search::KeptRows keptRows(const backend::HttpResponse& answer, const QString& keyword, const search::Question& question)
{
    if (std::optional<search::KeptRows> read = search::keepMatchingRows(answer.body, keyword, question))
        return std::move(*read);
    const QJsonArray rows = backend::QueryBuilder::rowsOf(answer);
    // The first value counts the rows before filtering, and searchNotes decides on its second read
    // by it; the second holds the rows that passed.
    return {rows.size(), search::keepMatchingRows(rows, keyword, question)};
}

} // namespace

// Searches in two stages: a pattern query first, then a read of all notes if that query returned
// no row. The same local tests run over either answer, and the rows left are ranked against the
// question. A failure is logged and gives an empty list, so the caller sees it as a search without
// results.
QCoro::Task<QList<NoteModel>> NoteRepository::searchNotes(QString keyword, QString question)
{
    QList<NoteModel> result;
    std::exception_ptr failure;
    try {
        const QString sanitized = search::sanitizeKeyword(keyword);
        const QString spaceless = search::withoutWhiteSpace(sanitized);
        // The keyword and the rows are the user's: only sizes and counts are logged.
        vlog::info("Search patterns: ", sanitized.size(), " chars, ", spaceless.size(), " without spaces");
        // Built once and shared by the filtering of both answers and by the ranking.
        const search::Question asked(question);
        const backend::HttpResponse first = co_await notesMatching(client_, search::likePattern(sanitized)).executeResponse();
        vlog::info("////// Search Note response (first query)////");
        vlog::debug("response body: ", first.body.size(), " bytes");
        search::KeptRows found = keptRows(first, sanitized, asked);
        vlog::info(found.rows);
        // Tests the rows returned, not the rows kept. If the query returns 5 rows and the local
        // tests drop all 5, no second read follows and nothing is left to rank.
        if (found.rows == 0) {
            const backend::HttpResponse all = co_await client_.from(kNotes).select(kWithLikeCount).executeResponse();
            // Replaces the first result as a whole, so found.rows now counts all the notes that
            // were read.
            found = keptRows(all, sanitized, asked);
            vlog::info("////// Search Note response (second query - all notes)////");
            vlog::info("Total notes to filter: ", found.rows);
        }
        vlog::info("////// Filtered Notes count ////");
        vlog::info(found.kept.size());
        result = search::rankNotes(found.kept, asked, similarity_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::error("Error in note search: ", messageOf(failure));
        co_return QList<NoteModel>();
    }
    co_return result;
}

} // namespace vantorel::notes
