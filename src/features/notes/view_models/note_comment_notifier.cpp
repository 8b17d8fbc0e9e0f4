/*
 * Keeps one note's comments as live state and writes new or deleted comments through the
 * repository. A successful write does not touch the state itself; lists enter it only through the
 * subscription opened in build(). A failed write sets the error state and is then thrown on to the
 * caller. build() must run before a write, because it is what sets repository_.
 */
#include "features/notes/view_models/note_comment_notifier.h"

#include "core/log.h"
#include "features/notes/repositories/note_providers.h"

namespace vantorel::notes {

NoteCommentNotifier::NoteCommentNotifier(QString noteId) : noteId_(std::move(noteId)) {}

NoteCommentNotifier::~NoteCommentNotifier() = default;

state::AsyncValue<NoteComments> NoteCommentNotifier::build()
{
    repository_ = ref().read(noteRepository);
    // Both handlers use the bare this, so they must not run after the notifier is gone; the
    // subscription is held as a member for that reason.
    subscription_ = repository_->streamComments(noteId_, false).listen(
        [this](const NoteComments& comments) { setState(state::AsyncValue<NoteComments>::data(comments)); },
        [this](const Error& error) { setState(state().toError(error)); });
    return state::AsyncValue<NoteComments>::loading();
}

// Builds the error from the current state, not from a blank one.
void NoteCommentNotifier::fail(const QString& what, const Error& error)
{
    vlog::error(what, error.message());
    setState(state().toError(error));
}

QCoro::Task<> NoteCommentNotifier::addComment(QString content, QString creatorId, std::optional<QString> parentId)
{
    // Keeps the notifier alive while the coroutine is suspended, as the code after co_await still
    // uses members. The parameters are taken by value for the same reason.
    const auto self = shared_from_this();
    NoteCommentModel comment;
    comment.noteId = noteId_;
    comment.creatorId = creatorId;
    comment.content = content;
    comment.createdAt = QDateTime::currentDateTime();
    comment.parentId = parentId;
    std::optional<Error> failure;
    try {
        co_await repository_->addComment(comment);
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    if (failure) {
        fail(QStringLiteral("Error adding comment: "), *failure);
        throw *failure;
    }
}

QCoro::Task<> NoteCommentNotifier::deleteComment(QString commentId)
{
    const auto self = shared_from_this();
    std::optional<Error> failure;
    try {
        co_await repository_->deleteComment(commentId);
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    if (failure) {
        fail(QStringLiteral("Error deleting comment: "), *failure);
        throw *failure;
    }
}

// Passes true where build() passes false, which gives this stream the opposite order to the
// notifier's state.
const state::Family<state::StreamProvider<NoteComments>, QString> noteCommentStreamProvider =
    state::StreamProvider<NoteComments>::family<QString>(
        [](state::Ref& ref, const QString& noteId) { return ref.read(noteRepository)->streamComments(noteId, true); });

const state::Family<state::NotifierProvider<NoteCommentNotifier>, QString> noteCommentProvider =
    state::NotifierProvider<NoteCommentNotifier>::family<QString>();

} // namespace vantorel::notes
