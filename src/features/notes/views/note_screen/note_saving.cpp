// Saving the notes of the notes screen, one queue per note, and the
// temporary saves that keep unsaved text across a crash.

#include "common/rich_text/rich_text_controller.h"
#include "common/utils/tag_utils.h"
#include "common/widgets/app_dialog.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_editor_tools.h"
#include "features/notes/views/note_screen/note_images.h"
#include "features/notes/views/note_screen/temp_note_store.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace {

// Writes notes to the repository and keeps temporary copies for recovery. A snapshot of the open
// note goes into its note's slot through queueSave(), and performSaveIfNeeded() takes it out,
// uploads new pictures, writes the note and updates notes_. A failed write leaves a temporary save
// behind; a successful one removes it unless the editor is already ahead.
// checkAndRecoverTempSave() later offers what is left. The list and the open editor can change at
// each co_await, so notes are found again by id and editors are compared by controller.
QString messageOf(std::exception_ptr failure) { return state::errorFrom(std::move(failure)).message(); }

} // namespace

// The controller goes along as a mark of identity: later steps compare it with controller_ to
// learn whether the same editor is still open. A note without an id has no slot to save under and
// gives no snapshot.
std::optional<NoteScreen::SaveSnapshot> NoteScreen::snapshotOfOpenNote() const
{
    const std::optional<NoteModel> note = openNote();
    if (!note || !note->id || !controller_)
        return std::nullopt;
    return SaveSnapshot{*note->id, controller_->toDelta(), controller_};
}

// Waits for the write, and a failed save throws into the caller. Use saveBeforeMovingOn() where
// the error must not stop what follows.
QCoro::Task<> NoteScreen::saveNote()
{
    const std::optional<SaveSnapshot> snapshot = snapshotOfOpenNote();
    if (!snapshot) {
        if (openNote() && !openNote()->id)
            vlog::warn("Error: Cannot save note with null ID");
        co_return;
    }
    co_await queueSave(*snapshot);
}

QCoro::Task<> NoteScreen::saveBeforeMovingOn()
{
    if (!openNote())
        co_return;
    try {
        co_await saveNote();
    } catch (const std::exception&) {
        // Shown by the save, its text kept in the temporary save: the caller goes on.
    }
}

// One slot per note holds at most one waiting snapshot. A newer one replaces a snapshot that no
// pass has taken yet, so older text is not written after it.
QCoro::Task<> NoteScreen::queueSave(SaveSnapshot snapshot)
{
    std::unique_ptr<SaveSlot>& slot = saveSlots_[snapshot.noteId];
    // The slot sits behind a pointer, so its address stays the same when saveSlots_ grows while a
    // save is running.
    if (!slot)
        slot = std::make_unique<SaveSlot>();
    slot->pending = snapshot;
    const QString noteId = snapshot.noteId;
    // The pass carries just the id and takes whatever snapshot is waiting when it starts, which
    // may be newer than the one queued here.
    auto pass = [self = QPointer<NoteScreen>(this), noteId]() -> QCoro::Task<> {
        if (self)
            co_await self->performSaveIfNeeded(noteId);
    };
    co_await slot->flight.run(pass);
}

// For callers that cannot wait, such as leaveOpenNote(). The snapshot is copied into the task, so
// the editor may be replaced right away.
void NoteScreen::queueSaveDetached(SaveSnapshot snapshot)
{
    async::runDetached([self = QPointer<NoteScreen>(this), snapshot]() -> QCoro::Task<> {
        if (self)
            co_await self->queueSave(snapshot);
    }, "saving the note left");
}

QCoro::Task<> NoteScreen::performSaveIfNeeded(QString noteId)
{
    QPointer<NoteScreen> self(this);
    SaveSlot& slot = *saveSlots_[noteId];
    // An earlier pass may already have taken the snapshot this one was queued for.
    if (!slot.pending)
        co_return;
    SaveSnapshot snapshot = *slot.pending;
    // Emptied before the first wait, so a snapshot queued during the upload or the write stays in
    // the slot and is not wiped by this pass.
    slot.pending.reset();
    // While the note is still open in the same editor, the pass writes what it shows now.
    const std::optional<NoteModel> open = openNote();
    // If the note was left, or reopened in a new editor, the controllers differ and the text
    // captured on leaving is written instead.
    if (open && open->id == noteId && snapshot.controller && snapshot.controller == controller_)
        snapshot.document = controller_->toDelta();

    const NoteModel* listed = noteById(noteId);
    if (!listed)
        co_return;
    // Copied, because the pointer into notes_ may dangle once the coroutine has been suspended.
    const NoteModel note = *listed;
    const Delta content = sanitizeDeltaAndCollectPlaceholders(snapshot.document);
    // Stored content is compared with the sanitized form, the one that gets written, so a document
    // differing just in what sanitizing removes causes no write.
    if (Delta::equivalent(content, Delta::fromJson(note.content)))
        co_return;
    const QString uid = requireUserId();
    // Someone without edit rights gets through only while editing a fork.
    if (!canEditNote(note, uid) && !noteForkStates_.get(noteId).isForkEditing)
        co_return;

    QString title = titleFromPlainText(content.plainText());
    if (title != note.title && hasDuplicateNoteTitle(notes_, note.folderId, title, note.id)) {
        snack(QStringLiteral("같은 레벨에 동일한 노트 제목이 있습니다. 제목 변경이 취소됩니다."), true);
        // Only the rename is dropped. The text is still written, so its first line may differ from
        // the title kept here.
        title = note.title;
    }

    std::exception_ptr failure;
    QJsonArray written;
    QHash<QString, QString> uploaded;
    try {
        written = co_await processImagesInContent(content.toJson(), uid, uploaded);
        if (!self)
            co_return;
        const NoteModel toWrite = note.copyWith({.title = title, .content = written});
        const bool wrote = co_await noteRepo_->updateNote(toWrite, uid);
        // For the creator, an update that wrote nothing counts as a failure and takes the path
        // below. For other users the same result is not treated as an error.
        if (!wrote && note.creatorId == uid)
            throw Error(QStringLiteral("노트가 저장되지 않았습니다"), QStringLiteral("not_written"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Text and dirty state stay; the temporary save keeps them across a crash.
        const QString message = messageOf(failure);
        vlog::warn("Error saving note: ", message);
        snack(QStringLiteral("노트 저장에 실패했습니다: ") + message, true);
        // Keeps the document as it was in the editor, before sanitizing and with its local picture
        // paths.
        writeTempSave(noteId, snapshot.document, note.title);
        std::rethrow_exception(failure);
    }
    // Looked up again, since the note may have moved or left the list during the upload and the
    // write. The stored content is the version with uploaded addresses, so the next save compares
    // with what was really written.
    if (NoteModel* stored = noteById(noteId)) {
        stored->title = title;
        stored->content = written;
    }
    noteTags_.insert(noteId, tag_utils::extractTagsFromDelta(written));
    // Uploaded pictures change their source in place, in the same note's editor only.
    if (!uploaded.isEmpty() && snapshot.controller && snapshot.controller == controller_ && openNote() &&
        openNote()->id == noteId)
        swapUploadedImages(uploaded);
    // The temporary save goes unless the editor holds more than was written.
    const std::optional<NoteModel> nowOpen = openNote();
    // Must come after the pictures were swapped; otherwise their local paths would make the editor
    // look different from the written text. If "ab" was written and the editor now holds "abc",
    // the temporary save stays.
    const bool editorAhead = nowOpen && nowOpen->id == noteId && controller_ &&
                             !Delta::equivalent(sanitizeDeltaAndCollectPlaceholders(controller_->toDelta()),
                                                Delta::fromJson(written));
    if (!editorAhead)
        clearTempSave(noteId);
    // Relations follow the links of the document that was just written.
    if (nowOpen && nowOpen->id == noteId && snapshot.controller && snapshot.controller == controller_)
        tools_->noteSaved(noteId);
    emit stateChanged();
}

// Works on its own copy of the content. The caller's map collects source and address pairs and has
// to outlive the wait, which it does because the caller awaits this call.
QCoro::Task<QJsonArray> NoteScreen::processImagesInContent(QJsonArray content, QString userId,
                                                           QHash<QString, QString>& uploaded)
{
    QPointer<NoteScreen> self(this);
    for (qsizetype i = 0; i < content.size(); ++i) {
        QJsonObject op = content[i].toObject();
        QJsonObject insert = op.value(QStringLiteral("insert")).toObject();
        // For a text op the insert is a string, so toObject() gives an empty object and the source
        // comes out empty.
        const QString source = insert.value(QStringLiteral("image")).toString();
        // Only pictures this user inserted since the screen opened go up: a
        // stored note may name any file of this machine.
        if (source.isEmpty() || source.startsWith(QStringLiteral("http")) || !insertedImages_.contains(source) ||
            !NoteImages::isUploadableFile(source))
            continue;
        // A picture used twice in the note is uploaded once and takes its address from the map the
        // second time.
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
                // A failed upload does not fail the save: the op keeps its local path and the rest
                // of the note is still written.
                continue;
            }
            uploaded.insert(source, url);
        }
        insert.insert(QStringLiteral("image"), url);
        // QJson values are copies, so the change has to be put back level by level, from the
        // insert to the op to the array.
        op.insert(QStringLiteral("insert"), insert);
        content[i] = op;
    }
    co_return content;
}

// Replaces pictures through one composed change instead of loading a new document, so text typed
// during the upload stays in place.
void NoteScreen::swapUploadedImages(const QHash<QString, QString>& uploaded)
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
                // Retains count from the end of the last replaced picture, in positions of the old
                // document. With pictures at 2 and 5, the first retain is 2 and kept becomes 3, so
                // the second retain is 5 - 3 = 2.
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
    // Each replacement has the same length as the picture it removes, so the current selection
    // still fits.
    if (!change.isEmpty())
        c.compose(change, c.selection());
}

// Errors from the store are logged and not passed on, because performSaveIfNeeded() calls this
// just before it rethrows the real cause of a failed save.
void NoteScreen::writeTempSave(const QString& noteId, const Delta& document, const QString& title)
{
    try {
        tempStore_->write(noteId, document.toJsonText(), title, QDateTime::currentMSecsSinceEpoch());
        vlog::info("💾 임시 저장 완료: ", title);
    } catch (const std::exception& e) {
        vlog::warn("⚠️ 임시 저장 실패: ", e.what());
    }
}

// A failure here must not make a note that has already been written look unsaved, so it is only
// logged.
void NoteScreen::clearTempSave(const QString& noteId)
{
    try {
        tempStore_->clear(noteId);
        vlog::info("🗑️ 임시 저장 데이터 삭제: ", noteId);
    } catch (const std::exception& e) {
        vlog::warn("⚠️ 임시 저장 데이터 삭제 실패: ", e.what());
    }
}

// The timer is cancelled first, because this is also called directly when a note is left; a later
// run would read whichever note is open by then.
void NoteScreen::saveTempNoteImmediately()
{
    tempSaveTimer_.cancel();
    const std::optional<NoteModel> note = openNote();
    if (!note || !note->id || !controller_)
        return;
    writeTempSave(*note->id, controller_->toDelta(), note->title);
}

// Offers the temporary saves one after another, each dialog being awaited before the next entry is
// read. The flag keeps a second call from asking the same questions meanwhile.
QCoro::Task<> NoteScreen::checkAndRecoverTempSave()
{
    QPointer<NoteScreen> self(this);
    if (recovering_)
        co_return;
    recovering_ = true;
    // A save under way (the window went inactive just now) ends first: what
    // it writes needs no offer.
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        for (const QString& noteId : tempStore_->noteIds()) {
            const TempNoteStore::Entry entry = tempStore_->read(noteId);
            // Incomplete entries, and below those whose note is not in the list, are passed over
            // but stay in the store.
            if (!entry.content || !entry.timestamp)
                continue;
            const int index = indexOfNote(noteId);
            if (index < 0)
                continue;
            const Delta saved = Delta::fromJsonText(entry.content->toUtf8());
            // Sanitized in the same way as for saving, so an entry whose text has reached the
            // stored note is recognized and removed without a question.
            if (Delta::equivalent(sanitizeDeltaAndCollectPlaceholders(saved), Delta::fromJson(notes_[index].content))) {
                clearTempSave(noteId);
                continue;
            }
            // What the open editor shows already needs no offer.
            const std::optional<NoteModel> open = openNote();
            if (open && open->id == noteId && controller_ && Delta::equivalent(saved, controller_->toDelta()))
                continue;
            const QString title = entry.title.value_or(notes_[index].title);
            const std::optional<bool> answer =
                co_await showRecoveryDialog(title, QDateTime::fromMSecsSinceEpoch(*entry.timestamp));
            if (!self)
                co_return;
            if (answer.value_or(false)) {
                const int at = indexOfNote(noteId);
                // The note may have left the list while the dialog was open. Throwing skips the
                // removal below, so its temporary save is kept.
                if (at < 0)
                    throw Error(QStringLiteral("the note is gone"), QStringLiteral("gone"));
                // Has to run before the selection changes, so that the text of the note open until
                // now is saved under its own id.
                leaveOpenNote();
                selectedNoteIndex_ = at;
                isGraphView_ = false;
                showPdfViewer_ = false;
                selectedCanvasIndex_ = -1;
                // The recovered text goes into the editor alone. notes_ keeps the stored content,
                // so the next save finds a difference and writes it.
                replaceController(saved, false);
                lastTextLength_ = 0;
                refresh();
                snack(QStringLiteral("노트가 복구되었습니다: ") + title);
            }
            // Reached after any answer: ignoring the offer or closing the dialog also discards the
            // entry.
            clearTempSave(noteId);
        }
    } catch (...) {
        // One unreadable entry ends the whole round, and the entries after it wait for another
        // check. Catching here also lets the flag be reset after a failure.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    recovering_ = false;
    if (failure)
        vlog::warn("⚠️ 임시 저장 복구 확인 실패: ", messageOf(failure));
}

// Gives true for restoring, false for ignoring and no value when the dialog was closed in another
// way, which checkAndRecoverTempSave() treats like ignoring.
QCoro::Task<std::optional<bool>> NoteScreen::showRecoveryDialog(QString title, QDateTime time)
{
    auto* dialog = new common::AppDialog(this, QStringLiteral("임시 저장된 내용 발견"));
    dialog->setObjectName(QStringLiteral("recoveryDialog"));
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* noteLine = new QLabel(QStringLiteral("노트: ") + title, body);
    noteLine->setObjectName(QStringLiteral("recoveryNoteTitle"));
    auto* timeLine = new QLabel(
        QStringLiteral("마지막 임시 저장: ") + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), body);
    timeLine->setObjectName(QStringLiteral("recoveryTime"));
    auto* question = new QLabel(QStringLiteral("저장되지 않은 변경사항이 있습니다.\n복구하시겠습니까?"), body);
    for (QLabel* l : {noteLine, timeLine, question}) {
        l->setWordWrap(true);
        column->addWidget(l);
    }
    dialog->setBody(body);
    auto* ignore = dialog->addButton(QStringLiteral("무시"), QStringLiteral("recoveryIgnore"));
    auto* restore = dialog->addButton(QStringLiteral("복구"), QStringLiteral("recoveryRestore"), common::AppDialog::Default);
    // Held jointly by the handlers and the coroutine, so reading it after the wait needs neither
    // the dialog nor the screen.
    auto answer = std::make_shared<std::optional<bool>>();
    connect(ignore, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = false;
        dialog->reject();
    });
    connect(restore, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    co_await common::dialogAnswer(dialog);
    co_return *answer;
}

} // namespace vantorel::notes
