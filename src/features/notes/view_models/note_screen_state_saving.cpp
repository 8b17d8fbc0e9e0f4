// Saving the notes of the notes screen, one queue per note, and the
// temporary saves that keep unsaved text across a crash.

#include "features/notes/view_models/note_screen_state.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/utils/tag_utils.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/view_models/note_screen/note_images.h"
#include "features/notes/view_models/note_screen/temp_note_store.h"

namespace vantorel::notes {

namespace {

// Stored content as a document; none when it cannot be read (it then differs from any document).
std::optional<Delta> readable(const QJsonArray& content, const QString& noteId)
{
    try {
        return Delta::fromJson(content);
    } catch (const std::exception& e) {
        vlog::warn("Unreadable stored content of note ", noteId, ": ", e.what());
        return std::nullopt;
    }
}

bool sameContent(const Delta& document, const std::optional<Delta>& stored)
{
    return stored && Delta::equivalent(document, *stored);
}

} // namespace

std::optional<NoteSaveSnapshot> NoteScreenState::snapshotOfOpenNote() const
{
    const std::optional<NoteModel> note = openNote();
    if (!note || !note->id || !controller_)
        return std::nullopt;
    return NoteSaveSnapshot{*note->id, controller_->toDelta(), controller_};
}

QCoro::Task<> NoteScreenState::saveNote()
{
    const std::optional<NoteSaveSnapshot> snapshot = snapshotOfOpenNote();
    if (!snapshot) {
        if (openNote() && !openNote()->id)
            vlog::warn("Error: Cannot save note with null ID");
        co_return;
    }
    co_await saveQueue_.queue(*snapshot);
}

QCoro::Task<> NoteScreenState::saveOpenNote()
{
    if (!openNote())
        co_return;
    // The router's exit hook sees a failure; the route is left either way.
    co_await saveNote();
    vlog::info("Note saved via global callback");
}

QCoro::Task<> NoteScreenState::saveBeforeMovingOn()
{
    if (!openNote())
        co_return;
    try {
        co_await saveNote();
    } catch (const std::exception&) {
        // Shown by the save, its text kept in the temporary save: the caller goes on.
    }
}

void NoteScreenState::queueSaveDetached(NoteSaveSnapshot snapshot)
{
    async::runDetached([self = QPointer<NoteScreenState>(this), snapshot]() -> QCoro::Task<> {
        if (self)
            co_await self->saveQueue_.queue(snapshot);
    }, "saving the note left");
}

QCoro::Task<> NoteScreenState::performSaveIfNeeded(NoteSaveSnapshot snapshot)
{
    QPointer<NoteScreenState> self(this);
    const QString noteId = snapshot.noteId;
    // While the note is still open in the same document, the pass writes what it shows now.
    const std::optional<NoteModel> open = openNote();
    if (open && open->id == noteId && snapshot.controller && snapshot.controller == controller_)
        snapshot.document = controller_->toDelta();

    const NoteModel* listed = noteById(noteId);
    if (!listed)
        co_return;
    const NoteModel note = *listed;
    const Delta content = sanitizeDeltaAndCollectPlaceholders(snapshot.document);
    if (sameContent(content, readable(note.content, noteId)))
        co_return;
    const QString uid = requireUserId();
    if (!canEditNote(note, uid) && !noteForkStates_.get(noteId).isForkEditing)
        co_return;

    QString title = titleFromPlainText(content.plainText());
    if (title != note.title && hasDuplicateNoteTitle(notes_, note.folderId, title, note.id)) {
        emit message(QStringLiteral("같은 레벨에 동일한 노트 제목이 있습니다. 제목 변경이 취소됩니다."), true);
        title = note.title;
    }

    std::exception_ptr failure;
    QJsonArray written;
    QHash<QString, QString> uploaded;
    bool wrote = false;
    try {
        written = co_await processImagesInContent(content.toJson(), uid, uploaded);
        if (!self)
            co_return;
        const NoteModel toWrite = note.copyWith({.title = title, .content = written});
        wrote = co_await noteRepo_->updateNote(toWrite, uid);
        if (!wrote && note.creatorId == uid)
            throw Error(QStringLiteral("노트가 저장되지 않았습니다"), QStringLiteral("not_written"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Text and dirty state stay; the temporary save keeps them across a crash.
        const QString text = messageOf(failure);
        vlog::warn("Error saving note: ", text);
        emit message(QStringLiteral("노트 저장에 실패했습니다: ") + text, true);
        writeTempSave(noteId, snapshot.document, note.title);
        std::rethrow_exception(failure);
    }
    // Another user's note in fork editing is not written: what it holds stays
    // the stored content (the base of a merge request), the edits the temporary save's.
    if (!wrote)
        co_return;
    if (NoteModel* stored = noteById(noteId)) {
        stored->title = title;
        stored->content = written;
    }
    noteTags_.insert(noteId, tag_utils::extractTagsFromDelta(written));
    staleTagsOfLeftNotes_.remove(noteId);
    // Uploaded pictures change their source in place, in the same note's document only.
    const std::optional<NoteModel> nowOpen = openNote();
    const bool sameDocument =
        nowOpen && nowOpen->id == noteId && snapshot.controller && snapshot.controller == controller_;
    if (!uploaded.isEmpty() && sameDocument)
        swapUploadedImages(uploaded);
    // The temporary save goes unless the document holds more than was written.
    const bool editorAhead = nowOpen && nowOpen->id == noteId && controller_ &&
                             !Delta::equivalent(sanitizeDeltaAndCollectPlaceholders(controller_->toDelta()),
                                                Delta::fromJson(written));
    if (!editorAhead)
        clearTempSave(noteId);
    // Relations follow the links of the document that was just written.
    if (sameDocument) {
        emit noteSaved(noteId);
        async::runDetached([self = QPointer<NoteScreenState>(this), noteId]() -> QCoro::Task<> {
            if (self)
                co_await self->syncNoteRelations(noteId);
        }, "syncing note relations");
    }
    notify();
}

QCoro::Task<QJsonArray> NoteScreenState::processImagesInContent(QJsonArray content, QString userId,
                                                                QHash<QString, QString>& uploaded)
{
    QPointer<NoteScreenState> self(this);
    for (qsizetype i = 0; i < content.size(); ++i) {
        QJsonObject op = content[i].toObject();
        QJsonObject insert = op.value(QStringLiteral("insert")).toObject();
        const QString source = insert.value(QStringLiteral("image")).toString();
        // Only pictures this user inserted since the screen opened go up: a
        // stored note may name any file of this machine.
        if (source.isEmpty() || source.startsWith(QStringLiteral("http")) || !insertedImages_.contains(source) ||
            !NoteImages::isUploadableFile(source))
            continue;
        QString url = uploaded.value(source);
        if (url.isEmpty()) {
            std::exception_ptr failure;
            try {
                url = co_await images_->upload(source, userId);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return content;
            if (failure) {
                vlog::warn("Error uploading image: ", messageOf(failure));
                continue;
            }
            uploaded.insert(source, url);
        }
        insert.insert(QStringLiteral("image"), url);
        op.insert(QStringLiteral("insert"), insert);
        content[i] = op;
    }
    co_return content;
}

void NoteScreenState::swapUploadedImages(const QHash<QString, QString>& uploaded)
{
    rich_text::RichTextController& c = *controller_;
    const Delta document = c.toDelta();
    Delta change;
    qsizetype at = 0;
    qsizetype kept = 0;
    for (const DeltaOp& op : document.ops()) {
        const qsizetype length = op.length();
        if (op.isEmbed() && op.embedType() == QStringLiteral("image")) {
            const QString url = uploaded.value(op.embedValue().toString());
            if (!url.isEmpty()) {
                change.retain(at - kept);
                OrderedJson embed = OrderedJson::object();
                embed.insert(QStringLiteral("image"), OrderedJson(url));
                change.insert(embed, op.attributes);
                change.del(1);
                kept = at + 1;
            }
        }
        at += length;
    }
    if (!change.isEmpty())
        c.compose(change, c.selection());
}

// Temporary saves.

void NoteScreenState::writeTempSave(const QString& noteId, const Delta& document, const QString& title)
{
    try {
        tempStore_->write(noteId, document.toJsonText(), title, QDateTime::currentMSecsSinceEpoch());
        vlog::info("💾 임시 저장 완료: ", title);
    } catch (const std::exception& e) {
        vlog::warn("⚠️ 임시 저장 실패: ", e.what());
    }
}

void NoteScreenState::clearTempSave(const QString& noteId)
{
    try {
        tempStore_->clear(noteId);
        vlog::info("🗑️ 임시 저장 데이터 삭제: ", noteId);
    } catch (const std::exception& e) {
        vlog::warn("⚠️ 임시 저장 데이터 삭제 실패: ", e.what());
    }
}

void NoteScreenState::saveTempNoteImmediately()
{
    tempSaveTimer_.cancel();
    const std::optional<NoteModel> note = openNote();
    if (!note || !note->id || !controller_)
        return;
    writeTempSave(*note->id, controller_->toDelta(), note->title);
}

QCoro::Task<> NoteScreenState::checkAndRecoverTempSave()
{
    QPointer<NoteScreenState> self(this);
    if (recovering_)
        co_return;
    recovering_ = true;
    // A save under way (the window went inactive just now) ends first: what
    // it writes needs no offer.
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    QStringList noteIds;
    try {
        tempStore_->dropUnowned();
        noteIds = tempStore_->noteIds();
    } catch (const std::exception& e) {
        vlog::warn("⚠️ 임시 저장 복구 확인 실패: ", e.what());
    }
    // Each entry on its own: one that cannot be read or offered leaves the others' offers.
    for (const QString& noteId : noteIds) {
        co_await offerTempSave(noteId);
        if (!self)
            co_return;
    }
    recovering_ = false;
}

QCoro::Task<> NoteScreenState::offerTempSave(QString noteId)
{
    QPointer<NoteScreenState> self(this);
    TempNoteStore::Entry entry;
    Delta saved;
    try {
        entry = tempStore_->read(noteId);
        if (!entry.content || !entry.timestamp || indexOfNote(noteId) < 0)
            co_return;
        saved = Delta::fromJsonText(entry.content->toUtf8());
    } catch (const std::exception& e) {
        // Nothing of it can be offered, and left in place it would be met on every scan.
        vlog::warn("⚠️ 읽을 수 없는 임시 저장을 건너뜁니다: ", noteId, ": ", e.what());
        const QString title = entry.title.value_or(QString());
        emit message(title.isEmpty() ? QStringLiteral("읽을 수 없는 임시 저장 내용을 삭제했습니다.")
                                     : QStringLiteral("\"%1\" 노트의 임시 저장 내용을 읽을 수 없어 삭제했습니다.").arg(title),
                     true);
        clearTempSave(noteId);
        co_return;
    }
    const NoteModel& note = notes_[indexOfNote(noteId)];
    if (sameContent(sanitizeDeltaAndCollectPlaceholders(saved), readable(note.content, noteId))) {
        clearTempSave(noteId);
        co_return;
    }
    // What the open document shows already needs no offer.
    const std::optional<NoteModel> open = openNote();
    if (open && open->id == noteId && controller_ && Delta::equivalent(saved, controller_->toDelta()))
        co_return;
    if (!askRecovery)
        co_return;
    const QString title = entry.title.value_or(note.title);
    const std::optional<bool> answer = co_await askRecovery(title, QDateTime::fromMSecsSinceEpoch(*entry.timestamp));
    if (!self)
        co_return;
    if (answer.value_or(false)) {
        const int at = indexOfNote(noteId);
        if (at < 0) {
            vlog::warn("⚠️ 임시 저장을 복구할 노트가 없습니다: ", noteId);
            co_return; // kept for a later scan
        }
        leaveOpenNote();
        isGraphView_ = false;
        showPdfViewer_ = false;
        selectedCanvasIndex_ = -1;
        openAt(at, saved, false);
        lastTextLength_ = 0;
        notify();
        emit message(QStringLiteral("노트가 복구되었습니다: ") + title, false);
    }
    clearTempSave(noteId);
    co_return;
}

} // namespace vantorel::notes
