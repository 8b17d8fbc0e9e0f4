// The fork and merge-request operations of NoteRepository: note_forks and merge_requests.

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "core/json.h"
#include "core/log.h"
#include "core/time.h"
#include "core/row_fields.h"
#include "core/state/mapped_stream.h"
#include "features/notes/repositories/note_repository.h"

namespace vantorel::notes {

namespace {

const QString kForks = QStringLiteral("note_forks");
const QString kRequests = QStringLiteral("merge_requests");
const QString kNotes = QStringLiteral("notes");
const QString kId = QStringLiteral("id");

// A fork row as a note: its own id, title, content, creator, folder and time;
// never shared, no likes, whatever the original note has.
NoteModel forkAsNote(const QJsonObject& row)
{
    // Copies just these six columns, so the flags, the like count and the sharing type take the
    // defaults of NoteModel::fromJson. A column the row lacks is left out, and fromJson throws if
    // it was a required one.
    QJsonObject note;
    for (const char* key : {"id", "title", "content", "creator_id", "folder_id", "created_at"})
        if (row.contains(QLatin1String(key)))
            note.insert(QLatin1String(key), row.value(QLatin1String(key)));
    return NoteModel::fromJson(note);
}

QList<MergeRequestModel> requestsOf(const QJsonArray& rows)
{
    // No rows give an empty list. If fromJson throws for one row, the whole list fails.
    QList<MergeRequestModel> requests;
    requests.reserve(rows.size());
    for (const QJsonValue& row : rows)
        requests.append(MergeRequestModel::fromJson(row.toObject()));
    return requests;
}

// Blank text counts as no id: two spaces trim to nothing and are refused like an absent id.
bool isEmptyId(const std::optional<QString>& id) { return !id || id->trimmed().isEmpty(); }

} // namespace

// Stores a copy of the note under creatorId that points back at originalNoteId. The arguments come
// by value because the coroutine can suspend and outlive the caller's own objects. A failed insert
// is logged and answered with an empty id instead of an exception; createMergeRequest turns such
// an id into its no_fork error.
QCoro::Task<std::optional<QString>> NoteRepository::createFork(NoteModel note, QString creatorId, QString originalNoteId)
{
    // Taken once, so that created_at and updated_at hold the same instant.
    const QString now = timeutil::toIso(QDateTime::currentDateTime());
    const QJsonObject row{
        {QStringLiteral("title"), note.title},
        {QStringLiteral("content"), note.content},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("original_note_id"), originalNoteId},
        {QStringLiteral("folder_id"), fields::nullable(note.folderId)},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now},
    };
    std::optional<QString> id;
    try {
        // The row sent has no id, so the inserted row is asked back to learn the one it was given.
        const QJsonObject inserted = co_await client_.from(kForks).insert(row).select().single();
        id = json::optString(inserted, kId);
    } catch (const std::exception& e) {
        vlog::error("Error creating fork: ", QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    co_return id;
}

QCoro::Task<NoteModel> NoteRepository::getForkNote(QString forkId)
{
    const QJsonObject row = co_await client_.from(kForks).select().eq(kId, forkId).single();
    co_return forkAsNote(row);
}

state::Stream<NoteModel> NoteRepository::streamForkNote(const QString& forkId) const
{
    const backend::TableStream rows = client_.realtime().stream(kForks, {.eq = backend::StreamEq{kId, forkId}});
    // single narrows the table stream to one row and carries the message for a fork that is gone.
    // forkAsNote shapes the row just as getForkNote does, so both reads give the same kind of
    // note.
    return state::mapStream<NoteModel, QJsonObject>(rows.single(QStringLiteral("Fork not found")), forkAsNote);
}

// Both fork ids are optional because createFork answers an empty one when it fails. With one fork
// made and the other failed, this throws no_fork and inserts no request.
QCoro::Task<> NoteRepository::createMergeRequest(QString creatorId, QString description,
                                                 std::optional<QString> forkedNoteId, QString originalNoteId,
                                                 std::optional<QString> previousVersionNoteId, QString title)
{
    // A fork that could not be made leaves nothing to propose or compare against.
    if (isEmptyId(forkedNoteId) || isEmptyId(previousVersionNoteId))
        throw Error(QStringLiteral("포크를 만들지 못해 Merge Request를 생성할 수 없습니다."), QStringLiteral("no_fork"));
    // The check above makes the two dereferences valid. A request starts as open, and
    // updateMergeRequestStatus changes that later.
    const QJsonObject row{
        {QStringLiteral("original_note_id"), originalNoteId},
        {QStringLiteral("previous_version_note_id"), *previousVersionNoteId},
        {QStringLiteral("forked_note_id"), *forkedNoteId},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"), description},
        {QStringLiteral("creator_id"), creatorId},
        {QStringLiteral("status"), QStringLiteral("open")},
        {QStringLiteral("created_at"), timeutil::toIso(QDateTime::currentDateTime())},
    };
    co_await client_.from(kRequests).insert(row).execute();
}

state::Stream<QList<MergeRequestModel>> NoteRepository::streamMergeRequests(const QString& originalNoteId) const
{
    // No order is asked for here, unlike in streamUserMergeRequests, so a caller that needs one
    // should sort the list itself.
    const backend::TableStream rows = client_.realtime().stream(
        kRequests, {.eq = backend::StreamEq{QStringLiteral("original_note_id"), originalNoteId}});
    return state::mapStream<QList<MergeRequestModel>, QJsonArray>(rows, requestsOf);
}

state::Stream<QList<MergeRequestModel>> NoteRepository::streamUserMergeRequests(const QString& creatorId) const
{
    // The false is the ascending flag, so the latest created_at comes first.
    const backend::TableStream rows = client_.realtime().stream(
        kRequests, {.eq = backend::StreamEq{QStringLiteral("creator_id"), creatorId},
                    .order = backend::StreamOrder{QStringLiteral("created_at"), false}});
    return state::mapStream<QList<MergeRequestModel>, QJsonArray>(rows, requestsOf);
}

QCoro::Task<MergeRequestModel> NoteRepository::getMergeRequest(QString requestId)
{
    const QJsonObject row = co_await client_.from(kRequests).select().eq(kId, requestId).single();
    co_return MergeRequestModel::fromJson(row);
}

QCoro::Task<> NoteRepository::updateMergeRequestStatus(QString requestId, QString status)
{
    const QJsonObject values{{QStringLiteral("status"), status}};
    // select(kId) makes the update answer with the rows it changed; without it a refused update
    // would look like a successful one.
    const QJsonArray changed =
        co_await client_.from(kRequests).update(values).eq(kId, requestId).select(kId).execute();
    // The row rules let only the note's owner decide, once: a refused update changes no row.
    if (changed.isEmpty())
        throw Error(QStringLiteral("Merge request status was not changed: it is gone, no longer open, or not yours to decide"),
                    QStringLiteral("not_changed"));
}

// Removes a request together with its two forks, the proposed one and the one kept as the previous
// version. The deletes are separate calls, so when one fails, those before it stay in effect.
QCoro::Task<> NoteRepository::deleteMergeRequestAndFork(QString requestId)
{
    try {
        // Read first, because the request's row holds the ids of both forks and they cannot be
        // looked up once it is deleted.
        const MergeRequestModel request = co_await getMergeRequest(requestId);
        // The request goes before its forks, so at no step does it point at a fork that this
        // method has already removed.
        co_await client_.from(kRequests).remove().eq(kId, requestId).execute();
        co_await client_.from(kForks).remove().eq(kId, request.forkedNoteId).execute();
        co_await client_.from(kForks).remove().eq(kId, request.previousVersionNoteId).execute();
    } catch (const std::exception& e) {
        // Logged and then passed on, so the caller still learns that the deletion did not finish.
        vlog::error("Error deleting merge request and fork: ", QString::fromUtf8(e.what()));
        throw;
    }
}

// Writes all columns of toJson and returns the note as stored. Where updateNote answers false for
// a missing id or an unmatched row, this one throws.
QCoro::Task<NoteModel> NoteRepository::updateOwnNote(NoteModel note, QString userId)
{
    if (!note.id)
        throw Error(QStringLiteral("Cannot update note with null ID"), QStringLiteral("no_id"));
    // The creator_id filter makes another user's note match no row. The full select brings back
    // the changed row, from which the returned note is built.
    const QJsonArray rows =
        co_await client_.from(kNotes).update(note.toJson()).eq(kId, *note.id).eq(QStringLiteral("creator_id"), userId).select().execute();
    if (rows.isEmpty())
        throw Error(QStringLiteral("Note was not updated: not found or not yours"), QStringLiteral("not_changed"));
    co_return NoteModel::fromJson(rows.first().toObject());
}

} // namespace vantorel::notes
