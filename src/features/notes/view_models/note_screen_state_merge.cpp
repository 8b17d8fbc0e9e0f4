// The notes screen's merge requests: turning what the user typed into a
// shared note into two forks and a request, and reopening a note after one
// of its requests was merged.

#include "features/notes/view_models/note_screen_state.h"

#include "common/rich_text/rich_text_controller.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/notes/view_models/note_view_model.h"

namespace vantorel::notes {

namespace {

// A version handed to a fork: the user's own private copy, without id and folder.
NoteModel forkVersion(const QString& title, const QJsonArray& content, const QString& userId)
{
    NoteModel version;
    version.title = title;
    version.content = content;
    version.creatorId = userId;
    version.createdAt = QDateTime::currentDateTime();
    version.sharingType = SharingType::Private;
    return version;
}

// The edited fork's title: the first line as typed (spaces kept, possibly
// empty), without the markers that stand for embeds.
QString firstLine(const QString& plainText)
{
    return plainText.section(QLatin1Char('\n'), 0, 0).remove(Delta::embedPlaceholder);
}

QString entry(const QVariantMap& answer, const QString& key, const QString& fallback)
{
    return answer.contains(key) ? answer.value(key).toString() : fallback;
}

} // namespace

QCoro::Task<> NoteScreenState::startMergeRequest()
{
    QPointer<NoteScreenState> self(this);
    const std::optional<NoteModel> open = openNote();
    const std::optional<QString> uid = currentUserId();
    if (!open || !open->id || !controller_ || !uid)
        co_return;
    const QString noteId = *open->id;

    // Fork editing begins with the document as it stands; a second press keeps the kept one.
    if (!noteForkStates_.get(noteId).isForkEditing) {
        const Delta edited = controller_->toDelta();
        noteForkStates_.update(noteId, true, edited.toJson());
        replaceController(edited, false);
        notify();
    }
    if (!askMergeRequest)
        co_return;
    const std::optional<QVariantMap> answer = co_await askMergeRequest();
    if (!self || !answer)
        co_return; // dismissed: the note stays in fork editing

    const NoteModel* listed = noteById(noteId);
    if (!listed)
        co_return;
    const NoteModel note = *listed;
    // The document as it stands now; the kept one when the note is no longer open.
    const bool stillOpen = openNote() && openNote()->id == noteId && controller_;
    const Delta typed = stillOpen ? controller_->toDelta()
                                  : documentOrEmpty(noteForkStates_.get(noteId).tempContent.value_or(QJsonArray()));
    const Delta edited = sanitizeDeltaAndCollectPlaceholders(typed);

    std::exception_ptr failure;
    try {
        NoteViewModel& model = container_.notifier(noteProvider);
        // The proposal is written as a save writes a note: placeholders out, local pictures uploaded.
        QHash<QString, QString> uploaded;
        const QJsonArray editedContent = co_await processImagesInContent(edited.toJson(), *uid, uploaded);
        if (!self)
            co_return;
        const std::optional<QString> previousId =
            co_await model.createFork(*uid, forkVersion(note.title, note.content, *uid), noteId);
        if (!previousId)
            throw Error(QStringLiteral("Failed to save original version"));
        const std::optional<QString> forkId =
            co_await model.createFork(*uid, forkVersion(firstLine(edited.plainText()), editedContent, *uid), noteId);
        if (!forkId)
            throw Error(QStringLiteral("Failed to save edited version"));
        co_await model.createMergeRequest(*uid, entry(*answer, QStringLiteral("description"),
                                                      QStringLiteral("No description provided")),
                                          forkId, noteId, previousId,
                                          entry(*answer, QStringLiteral("title"), QStringLiteral("Untitled")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // Forks already written stay; the note stays in fork editing.
        const QString text = messageOf(failure);
        vlog::warn("Error creating merge request: ", text);
        emit message(QStringLiteral("Merge Request 생성 중 오류가 발생했습니다: ") + text, true);
        co_return;
    }

    // What the user typed lives on in the fork (and no longer in a temporary
    // save, which would be offered back); the editor shows the note as held.
    noteForkStates_.update(noteId, false);
    clearTempSave(noteId);
    if (openNote() && openNote()->id == noteId) {
        tempSaveTimer_.cancel();
        const NoteModel* held = noteById(noteId);
        replaceController(documentOrEmpty(held ? held->content : note.content), false);
        lastTextLength_ = 0;
    }
    notify();
    emit message(QStringLiteral("Merge Request가 생성되었습니다."), false);
}

QCoro::Task<> NoteScreenState::applyMergeRequestListResult(QVariant result)
{
    QPointer<NoteScreenState> self(this);
    const QVariantMap map = result.toMap();
    if (result.typeId() != QMetaType::QVariantMap || !map.value(QStringLiteral("approved")).toBool())
        co_return;
    try {
        co_await loadNotes();
    } catch (const std::exception& e) {
        if (self)
            emit message(QStringLiteral("노트를 불러오지 못했습니다: ") + QString::fromUtf8(e.what()), true);
        co_return;
    }
    if (!self)
        co_return;
    const QString noteId = map.value(QStringLiteral("noteId")).toString();
    const int index = noteId.isEmpty() ? -1 : indexOfNote(noteId);
    const std::optional<QString> uid = currentUserId();
    if (index < 0 || !uid)
        co_return;
    // Another open note is saved as it is left; the merged note's old document
    // is dropped, the merge replaced it.
    if (openNote() && openNote()->id != noteId)
        leaveOpenNote();
    const NoteModel note = notes_[index];
    const Delta content = documentOrEmpty(note.content);
    openAt(index, content, opensReadOnly(note, *uid, noteForkStates_.get(noteId), OpenRule::sidebar));
    lastTextLength_ = 0;
    notify();
}

} // namespace vantorel::notes
