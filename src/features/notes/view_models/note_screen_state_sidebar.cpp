// The sidebar's work on the notes screen's state: deleting notes and
// folders with their pictures, folders made and renamed, moves by drag and drop.

#include "features/notes/view_models/note_screen_state.h"

#include "core/error_text.h"
#include "core/log.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/view_models/note_screen/note_images.h"

namespace vantorel::notes {

// Returns what the repository reported, even if this object has gone meanwhile. The pictures go
// only after the row is deleted, so a failed delete leaves a note with its pictures. The id is
// dereferenced unchecked: callers pass only notes that have one.
QCoro::Task<bool> NoteScreenState::deleteOneNote(NoteModel note, QString userId)
{
    // The pointer turns null if this object is destroyed during a co_await, so it is tested after
    // each wait before members are touched.
    QPointer<NoteScreenState> self(this);
    // Addresses from the stored content: unsaved edits play no part.
    const QStringList urls = images_->storedImageUrls(note.content);
    const bool deleted = co_await noteRepo_->deleteNote(*note.id, userId);
    if (deleted && self)
        co_await removeStoredImages(urls, *note.id);
    co_return deleted;
}

// The parameters are copies because the coroutine outlives the caller's statement. The check
// against the other notes is made afresh for each address, as notes_ may change while a removal is
// awaited.
QCoro::Task<> NoteScreenState::removeStoredImages(QStringList urls, QString deletedNoteId)
{
    QPointer<NoteScreenState> self(this);
    for (const QString& url : urls) {
        // A picture another of the user's notes still shows stays.
        const bool stillShown = std::any_of(notes_.begin(), notes_.end(), [&](const NoteModel& n) {
            // The deleted note is still in notes_ at this point, since callers unlist it only
            // after deleteOneNote returns. Without the id test it would protect its own pictures.
            return n.id != deletedNoteId && n.creatorId == currentUserId_ && images_->storedImageUrls(n.content).contains(url);
        });
        if (stillShown)
            continue;
        co_await images_->remove(url);
        if (!self)
            co_return;
    }
}

// The open note is known by id here because positions shift: with A, B, C listed and C open at 2,
// removing A puts C at 1. The caller reads the open id before the call, while the selected index
// still fits the list.
void NoteScreenState::removeListedNote(const QString& noteId, const std::optional<QString>& openId)
{
    const int at = indexOfNote(noteId);
    if (at < 0)
        return;
    notes_.removeAt(at);
    if (openId == noteId)
        clearOpenNote(); // the note is gone: nothing of it is queued
    else if (openId)
        selectedNoteIndex_ = indexOfNote(*openId);
}

QCoro::Task<> NoteScreenState::deleteNote(QString noteId)
{
    QPointer<NoteScreenState> self(this);
    const NoteModel* listed = noteById(noteId);
    if (!listed)
        co_return;
    // A copy, since the pointer into notes_ may dangle once the list changes during the wait.
    const NoteModel note = *listed;
    std::exception_ptr failure;
    bool deleted = false;
    try {
        // requireUserId is called inside the try, so an exception from it is reported like a
        // failed delete.
        deleted = co_await deleteOneNote(note, requireUserId());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure || !deleted) {
        emit message(QStringLiteral("노트 삭제 중 오류가 발생했습니다: ") +
                         (failure ? messageOf(failure) : QStringLiteral("삭제된 노트가 없습니다")),
                     true);
        co_return;
    }
    removeListedNote(noteId, openNote() ? openNote()->id : std::nullopt);
    if (isGraphView_)
        reloadGraphData(); // the graph drops the deleted note
    notify();
}

// Deletes the user's notes in the folder one by one, then the folder, then reloads both lists. An
// exception stops the sequence where it is: notes already deleted stay deleted and the folder
// remains.
QCoro::Task<> NoteScreenState::deleteFolder(QString folderId)
{
    QPointer<NoteScreenState> self(this);
    const auto folder =
        std::find_if(folders_.begin(), folders_.end(), [&](const FolderModel& f) { return f.id == folderId; });
    if (folderId.isEmpty() || folder == folders_.end())
        co_return;
    std::exception_ptr failure;
    try {
        const QString uid = requireUserId();
        // Copies are collected first because removeListedNote changes notes_ while the second loop
        // runs.
        QList<NoteModel> inside;
        for (const NoteModel& n : notes_) {
            if (n.folderId == folderId && n.id && n.creatorId == uid)
                inside.append(n);
        }
        for (const NoteModel& n : inside) {
            // A false result leaves that note listed and the loop goes on; only an exception ends
            // it.
            const bool deleted = co_await deleteOneNote(n, uid);
            if (!self)
                co_return;
            // Positions move as notes go: the open note is found again by its id.
            if (deleted)
                removeListedNote(*n.id, openNote() ? openNote()->id : std::nullopt);
        }
        // Comes after the notes: with the folder gone first, they would count as remaining items
        // and move to the top level.
        co_await noteRepo_->deleteFolder(folderId, uid);
        if (!self)
            co_return;
        // The backend moves sub-folders and remaining items to the top level: the lists show them there.
        co_await loadFolders();
        if (self)
            co_await loadNotes();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        vlog::warn("Error deleting folder and its notes: ", messageOf(failure));
        emit message(QStringLiteral("폴더 삭제 중 오류가 발생했습니다"), true);
    }
    // Runs after a failure too, since some notes may already have left the list.
    notify();
}

// Runs one folder write and then reloads the folders, so the list shows what the backend holds. An
// exception from the closure itself, from its task or from the reload ends in one message that
// starts with failureText. After a failed write the list is not reloaded.
QCoro::Task<> NoteScreenState::changeFolders(std::function<QCoro::Task<>()> write, QString failureText)
{
    QPointer<NoteScreenState> self(this);
    std::exception_ptr failure;
    try {
        co_await write();
        if (self)
            co_await loadFolders();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        emit message(failureText + messageOf(failure), true);
}

QCoro::Task<> NoteScreenState::renameFolder(QString folderId, QString name)
{
    // Named: g++ 12 mishandles a closure made inside the co_await's own expression.
    std::function<QCoro::Task<>()> write = [this, folderId, name] {
        // The user id is asked for when changeFolders runs the closure, so a failure there falls
        // inside its try.
        return noteRepo_->renameFolder(folderId, name, requireUserId());
    };
    co_await changeFolders(std::move(write), QStringLiteral("폴더 이름을 바꾸지 못했습니다: "));
}

QCoro::Task<> NoteScreenState::createFolder(QString name, std::optional<QString> parentId)
{
    QPointer<NoteScreenState> self(this);
    std::exception_ptr failure;
    try {
        FolderModel folder;
        folder.creatorId = requireUserId();
        folder.folderName = name;
        folder.createdAt = QDateTime::currentDateTime();
        folder.parentId = parentId;
        // The folder joins the list only with the id the insert returned; no reload is needed.
        const std::optional<QString> id = co_await noteRepo_->insertFolder(folder);
        if (self && id) {
            folder.id = id;
            folders_.append(folder);
            notify();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        emit message(QStringLiteral("폴더를 만들지 못했습니다: ") + messageOf(failure), true);
}

// Dispatches on the payload's "type"; an unknown type does nothing. Folders and pdfs are named by
// id, notes and canvases by their list index.
QCoro::Task<> NoteScreenState::dropOnTarget(QJsonObject payload, FolderTarget target)
{
    QPointer<NoteScreenState> self(this);
    const QString type = payload.value(QStringLiteral("type")).toString();
    if (type == QStringLiteral("folder")) {
        const QString id = payload.value(QStringLiteral("id")).toString();
        // A folder put under itself or its own descendant would close a loop in the tree.
        if (id.isEmpty() || isFolderAncestor(folders_, id, target))
            co_return;
        std::function<QCoro::Task<>()> write = [this, id, target] {
            return noteRepo_->updateFolderParent(id, target, requireUserId());
        };
        co_await changeFolders(std::move(write), QStringLiteral("폴더 이동 중 오류가 발생했습니다: "));
        co_return;
    }
    if (type == QStringLiteral("note")) {
        // A missing or non-numeric index becomes -1 and is refused by the range check.
        const int index = payload.value(QStringLiteral("index")).toInt(-1);
        if (index < 0 || index >= notes_.size() || !notes_[index].id)
            co_return;
        // The index is exchanged for the id at once, because the save below may suspend and the
        // list may shift.
        const QString noteId = *notes_[index].id;
        // The open note's latest text goes with it.
        if (index == selectedNoteIndex_) {
            co_await saveBeforeMovingOn();
            if (!self)
                co_return;
        }
        NoteModel* note = noteById(noteId);
        if (!note)
            co_return;
        const QString oldTitle = note->title;
        // Within its own folder the note keeps its title: the duplicate check is not told which
        // note is moving, so it could match the note itself.
        const bool sameFolder = note->folderId == target;
        const QString newTitle =
            sameFolder ? oldTitle : uniqueTitleForMove(hasDuplicateNoteTitle(notes_, target, oldTitle), oldTitle);
        const NoteModel before = *note;
        // The move is shown before it is written. The pointer must not be used after the next
        // co_await; the copies in before and moved serve from there on.
        note->folderId = target;
        note->title = newTitle;
        const NoteModel moved = *note;
        notify();
        std::exception_ptr failure;
        bool written = false;
        try {
            written = co_await noteRepo_->updateNote(moved, requireUserId());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (failure || !written) {
            // The row stays where it was: so does the tree.
            if (NoteModel* back = noteById(noteId)) {
                // Only the two fields changed by the move are put back, so other changes made to
                // the note during the write survive.
                back->folderId = before.folderId;
                back->title = before.title;
            }
            emit message(QStringLiteral("노트 이동 중 오류가 발생했습니다: ") +
                             (failure ? messageOf(failure) : QStringLiteral("이동된 노트가 없습니다")),
                         true);
            notify();
            co_return;
        }
        if (newTitle != oldTitle)
            emit message(renameMessage(oldTitle, newTitle), false);
        co_return;
    }
    if (type == QStringLiteral("canvas"))
        co_await dropCanvas(payload.value(QStringLiteral("index")).toInt(-1), target);
    else if (type == QStringLiteral("pdf"))
        co_await dropPdf(payload.value(QStringLiteral("id")).toString(), target);
}

} // namespace vantorel::notes
