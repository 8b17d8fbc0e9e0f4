/*
 * Connects the board screens to the repositories through providers and two view models. Live
 * lists, counts and liked maps come from stream providers, which read the shared repositories.
 * Inserting, updating and liking a post go through BoardViewModel::write(), which publishes
 * loading, error or done and then invalidates the affected providers. Deleting a post and all
 * comment actions call the repository directly, and their failures reach only the caller.
 */
#include "features/board/view_models/board_providers.h"

#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "core/state/ref.h"

#include <QDateTime>

namespace vantorel::board {

// Has to run before any other method, since they all use repository_ without a check.
QCoro::Task<NoValue> BoardViewModel::build()
{
    repository_ = ref().read(boardRepo);
    co_return NoValue();
}

// Runs one repository write with the view model's state around it. A QCoro::Task starts when it is
// created, so the request may already be under way on entry, but its exception surfaces only at
// the co_await. A failure is both shown as state and thrown on to the caller.
QCoro::Task<> BoardViewModel::write(QCoro::Task<> work, bool refreshLists, std::optional<QString> likedOf)
{
    // Keeps this object alive while the coroutine is suspended, as the screen may drop its
    // provider meanwhile.
    const auto self = shared_from_this();
    setState(state().toLoading());
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A view model disposed during the wait must not set state, yet the caller still gets the
        // exception below.
        if (mounted())
            setState(state().toError(state::errorFrom(failure)));
        std::rethrow_exception(failure);
    }
    if (!mounted())
        co_return;
    // Reached only after success. All three feeds may hold the changed post, so they are reopened
    // together.
    if (refreshLists) {
        ref().invalidate(boardStreamProvider);
        ref().invalidate(boardCurrentUserDataStreamProvider);
        ref().invalidate(boardOrderLikeCountStreamProvider);
    }
    if (likedOf)
        ref().invalidate(boardLikeStreamProvider(*likedOf));
    // Replaces the loading state set at the start; without it the view model would stay loading
    // after a successful write.
    setState(state::AsyncValue<NoValue>::data(NoValue()));
}

QCoro::Task<> BoardViewModel::insertBoardData(BoardModel post)
{
    const std::optional<QString> none;
    QCoro::Task<> work = repository_->insertBoardData(post);
    // Refreshes the feeds but no liked map, since a new post changes nobody's likes.
    co_await write(std::move(work), true, none);
}

QCoro::Task<> BoardViewModel::updateBoard(BoardModel post)
{
    const std::optional<QString> none;
    QCoro::Task<> work = repository_->updateBoard(post);
    co_await write(std::move(work), true, none);
}

// Goes around write(): the state does not change and no provider is invalidated. The local
// shared_ptr keeps the repository alive during the request without using the view model
// afterwards.
QCoro::Task<> BoardViewModel::deleteBoard(QString postId, QString userId)
{
    const std::shared_ptr<BoardRepository> repository = repository_;
    co_await repository->deleteBoard(postId, userId);
}

QCoro::Task<> BoardViewModel::toggleLike(QString postId, QString userId)
{
    const std::optional<QString> liked = userId;
    QCoro::Task<> work = repository_->toggleLike(postId, userId);
    // Only the user's liked map is reopened. The feeds are left alone, so a like does not reload
    // the lists.
    co_await write(std::move(work), false, liked);
}

// A read, so the view model's state stays as it is; an empty result means the post could not be
// read.
QCoro::Task<std::optional<BoardModel>> BoardViewModel::getBoardById(QString postId)
{
    const std::shared_ptr<BoardRepository> repository = repository_;
    co_return co_await repository->getBoardById(postId);
}

QCoro::Task<NoValue> CommentViewModel::build()
{
    repository_ = ref().read(commentRepo);
    co_return NoValue();
}

// Leaves id unset for the backend to assign and takes createdAt from this device's clock. An empty
// parentId makes a top-level comment, a set one a reply.
CommentModel CommentViewModel::newComment(const QString& postId, const QString& content, const QString& creatorId,
                                          bool isAnonymous, const std::optional<QString>& anonymousName,
                                          const std::optional<QString>& parentId)
{
    CommentModel c;
    c.boardId = postId;
    c.creatorId = creatorId;
    c.isAnonymous = isAnonymous;
    c.parentId = parentId;
    c.content = content;
    c.createdAt = QDateTime::currentDateTime();
    // The name is kept only for an anonymous comment: with isAnonymous false, a name passed in is
    // dropped and never stored.
    c.anonymousName = isAnonymous ? anonymousName : std::nullopt;
    return c;
}

// Publishes no loading or error state. The comment is built before the first suspension, and self
// keeps repository_ valid until the insert ends.
QCoro::Task<> CommentViewModel::addComment(QString content, QString creatorId, bool isAnonymous,
                                           std::optional<QString> anonymousName, std::optional<QString> parentId)
{
    const auto self = shared_from_this();
    const CommentModel comment = newComment(postId_, content, creatorId, isAnonymous, anonymousName, parentId);
    co_await repository_->addComment(comment);
}

QCoro::Task<> CommentViewModel::deleteComment(QString commentId)
{
    const auto self = shared_from_this();
    // The post comes from the view model, so a comment can be deleted only through the view model
    // of its own post.
    const QString postId = postId_;
    co_await repository_->deleteComment(postId, commentId);
}

QCoro::Task<> CommentViewModel::toggleLike(QString commentId, QString userId)
{
    const auto self = shared_from_this();
    const QString postId = postId_;
    co_await repository_->toggleLike(postId, commentId, userId);
}

// For callers that want no exception: a std::exception from the toggle is logged and goes no
// further. The container is held by reference and must outlive the coroutine.
QCoro::Task<> toggleBoardLike(state::ProviderContainer& container, QString postId, QString userId)
{
    BoardViewModel& board = container.notifier(boardProvider);
    try {
        co_await board.toggleLike(postId, userId); // refreshes the user's liked posts itself
        // Runs only when the toggle succeeded, so the post's count is read again after the like
        // row has changed.
        container.invalidate(boardLikeCountProvider(postId));
    } catch (const std::exception& e) {
        vlog::warn("Error toggling like: ", e.what());
    }
}

// The view models and stream providers read these instead of building repositories of their own.
const state::Provider<std::shared_ptr<BoardRepository>> boardRepo(
    [](state::Ref& ref) { return std::make_shared<BoardRepository>(common::backendClient(ref)); });
const state::Provider<std::shared_ptr<CommentRepository>> commentRepo(
    [](state::Ref& ref) { return std::make_shared<CommentRepository>(common::backendClient(ref)); });

const state::StreamProvider<Posts> boardStreamProvider =
    state::StreamProvider<Posts>::autoDispose([](state::Ref& ref) { return ref.read(boardRepo)->fetchBoardData(); });
const state::StreamProvider<Posts> boardOrderLikeCountStreamProvider = state::StreamProvider<Posts>::autoDispose(
    [](state::Ref& ref) { return ref.read(boardRepo)->fetchBoardDataOrderLikeCount(); });
// Watching the id rebuilds the stream when the account changes; signing out gives an empty id and
// thus one empty list.
const state::StreamProvider<Posts> boardCurrentUserDataStreamProvider = state::StreamProvider<Posts>::autoDispose(
    [](state::Ref& ref) {
        // the posts of whoever is signed in now
        return ref.read(boardRepo)->fetchBoardDataCurrentUser(ref.watch(common::signedInUserIdProvider));
    });
// Keyed by post id, so toggleBoardLike can invalidate one post's count and leave the others
// running.
const state::Family<state::StreamProvider<int>, QString> boardLikeCountProvider =
    state::StreamProvider<int>::family<QString>(
        [](state::Ref& ref, const QString& postId) { return ref.read(boardRepo)->watchLikeCount(postId); });
const state::Family<state::StreamProvider<LikedMap>, QString> boardLikeStreamProvider =
    state::StreamProvider<LikedMap>::family<QString>(
        [](state::Ref& ref, const QString& userId) {
            ref.watch(common::signedInUserIdProvider); // read afresh for every account
            return ref.read(boardRepo)->fetchLikedData(userId);
        });
const state::AsyncNotifierProvider<BoardViewModel> boardProvider;

const state::Family<state::StreamProvider<Comments>, QString> commentStreamProvider =
    state::StreamProvider<Comments>::family<QString>(
        [](state::Ref& ref, const QString& postId) { return ref.read(commentRepo)->fetchComments(postId); });
const state::StreamProvider<Comments> commentCurrentUserDataStreamProvider = state::StreamProvider<Comments>::autoDispose(
    [](state::Ref& ref) {
        // Watch and not read, so that the previous account's comments are replaced when the user
        // changes.
        return ref.read(commentRepo)->fetchCommentsCurrentUser(ref.watch(common::signedInUserIdProvider));
    });
// The key is the user id, then the post id, while fetchLikedData takes the post first; hence
// second before first. Both are QStrings, so the compiler would accept them swapped.
const state::Family<state::StreamProvider<LikedMap>, std::pair<QString, QString>> commentLikeStreamProvider =
    state::StreamProvider<LikedMap>::autoDisposeFamily<std::pair<QString, QString>>(
        [](state::Ref& ref, const std::pair<QString, QString>& key) {
            // The value is not used; watching it is what reopens the stream when the account
            // changes, even under the same key.
            ref.watch(common::signedInUserIdProvider);
            return ref.read(commentRepo)->fetchLikedData(key.second, key.first);
        });
const state::Family<state::AsyncNotifierProvider<CommentViewModel>, QString> commentProvider =
    state::AsyncNotifierProvider<CommentViewModel>::family<QString>();

} // namespace vantorel::board
