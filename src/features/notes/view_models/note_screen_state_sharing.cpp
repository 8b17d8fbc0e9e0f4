// The notes screen's sharing of the open note (its type and members) and the
// user's like of it.

#include "features/notes/view_models/note_screen_state.h"

#include "common/rich_text/rich_text_controller.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/notes/repositories/note_repository.h"

namespace vantorel::notes {

namespace {

QString sharingMessage(SharingType type)
{
    switch (type) {
    case SharingType::Public:
        return QStringLiteral("노트가 공개모드로 변경되었습니다.");
    case SharingType::OnlyMembers:
        return QStringLiteral("선택한 멤버들과 노트를 공유합니다.");
    case SharingType::Private:
        break;
    }
    return QStringLiteral("노트가 비공개로 변경되었습니다.");
}

// The note's sharing columns for a type; members only count for only-members.
NoteModel withSharing(const NoteModel& note, SharingType type, const QStringList& members = {})
{
    return note.copyWith({.isShared = type != SharingType::Private,
                          .canFork = type == SharingType::Public,
                          .sharingType = type,
                          .sharedWith = type == SharingType::OnlyMembers ? members : QStringList()});
}

} // namespace

bool NoteScreenState::ownsOpenNote() const
{
    const std::optional<NoteModel> note = openNote();
    const std::optional<QString> uid = currentUserId();
    return note && uid && note->creatorId == *uid;
}

QCoro::Task<> NoteScreenState::writeSharing(NoteModel note, QString userId)
{
    const bool wrote = co_await noteRepo_->updateNote(std::move(note), userId);
    if (!wrote)
        throw Error(QStringLiteral("노트가 저장되지 않았습니다"), QStringLiteral("not_written"));
}

QCoro::Task<> NoteScreenState::changeSharingType(SharingType type)
{
    QPointer<NoteScreenState> self(this);
    const std::optional<NoteModel> chosen = openNote();
    if (!chosen || !chosen->id)
        co_return;
    const QString noteId = *chosen->id;
    co_await saveBeforeMovingOn();
    if (!self)
        co_return;
    // Only for the note it was chosen for, and only while that note is still open.
    const std::optional<NoteModel> open = openNote();
    if (!open || open->id != noteId || open->sharingType == type)
        co_return;

    std::exception_ptr failure;
    try {
        const QString uid = requireUserId();
        if (open->creatorId != uid)
            co_return; // only the creator shares a note
        NoteModel next = withSharing(*open, type);
        if (type == SharingType::OnlyMembers) {
            if (!askMembers)
                co_return;
            const std::optional<QStringList> members = co_await askMembers(open->sharedWith, open->creatorId);
            if (!self)
                co_return;
            // Cancelled: the note keeps its sharing and nothing is written.
            if (!members || members->isEmpty())
                co_return;
            const NoteModel* now = noteById(noteId);
            if (!now)
                co_return;
            next = withSharing(*now, type, *members);
        }
        if (NoteModel* held = noteById(noteId))
            *held = next;
        if (openNote() && openNote()->id == noteId && controller_)
            controller_->setReadOnly(false);
        notify();
        co_await writeSharing(next, uid);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // What is held keeps the new values.
        const QString text = messageOf(failure);
        vlog::warn("Error changing sharing type: ", text);
        emit message(QStringLiteral("공유 타입 변경 중 오류가 발생했습니다: ") + text, true);
        co_return;
    }
    notify();
    emit message(sharingMessage(type), false);
}

QCoro::Task<> NoteScreenState::changeSharedMembers()
{
    QPointer<NoteScreenState> self(this);
    const std::optional<NoteModel> open = openNote();
    if (!open || !open->id || !askMembers)
        co_return;
    const QString noteId = *open->id;
    const std::optional<QStringList> members = co_await askMembers(open->sharedWith, open->creatorId);
    if (!self || !members)
        co_return;
    NoteModel* held = noteById(noteId);
    if (!held)
        co_return;
    // Only the members change; the sharing type and the other columns stay.
    held->sharedWith = *members;
    const NoteModel next = *held;
    notify();
    try {
        co_await writeSharing(next, requireUserId());
    } catch (const std::exception& e) {
        vlog::warn("Error updating shared members: ", e.what());
    }
}

QCoro::Task<> NoteScreenState::handleLike()
{
    QPointer<NoteScreenState> self(this);
    const std::optional<NoteModel> open = openNote();
    if (!open || !open->id)
        co_return;
    const QString noteId = *open->id;
    std::exception_ptr failure;
    NoteModel reread;
    try {
        co_await noteRepo_->toggleNoteLike(noteId, requireUserId());
        reread = co_await noteRepo_->getNote(noteId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        vlog::warn("Error handling like: ", messageOf(failure));
        co_return;
    }
    // The liked note's entry, wherever it stands now, not the note open now.
    if (NoteModel* liked = noteById(noteId))
        liked->likesCount = reread.likesCount;
    notify();
}

} // namespace vantorel::notes
