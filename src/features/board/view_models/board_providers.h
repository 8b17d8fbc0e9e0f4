#pragma once

#include "core/state/async_providers.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "core/state/value_providers.h"
#include "features/board/repositories/board_repository.h"
#include "features/mention/view_models/mention_view_model.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::board {

using NoValue = mention::NoValue;

// Writes posts and likes. Its state holds no value: loading while a write
// runs, done, or the last failure, which also reaches the caller.
class BoardViewModel : public state::AsyncNotifier<NoValue> {
public:
    QCoro::Task<NoValue> build() override;

    // Both refresh the three post lists.
    QCoro::Task<> insertBoardData(BoardModel post);
    QCoro::Task<> updateBoard(BoardModel post);
    // The lists drop the post through their streams.
    QCoro::Task<> deleteBoard(QString postId, QString userId);
    // Refreshes the user's liked-post map.
    QCoro::Task<> toggleLike(QString postId, QString userId);
    QCoro::Task<std::optional<BoardModel>> getBoardById(QString postId);

private:
    QCoro::Task<> write(QCoro::Task<> work, bool refreshLists, std::optional<QString> likedOf);

    std::shared_ptr<BoardRepository> repository_;
};

// The comments of one post: writes leave the state alone and pass failures on.
class CommentViewModel : public state::AsyncNotifier<NoValue> {
public:
    explicit CommentViewModel(QString postId) : postId_(std::move(postId)) {}
    QCoro::Task<NoValue> build() override;

    // A comment written now; the anonymous name is kept only with the flag.
    QCoro::Task<> addComment(QString content, QString creatorId, bool isAnonymous,
                             std::optional<QString> anonymousName, std::optional<QString> parentId);
    QCoro::Task<> deleteComment(QString commentId);
    QCoro::Task<> toggleLike(QString commentId, QString userId);

    // The record addComment writes.
    static CommentModel newComment(const QString& postId, const QString& content, const QString& creatorId,
                                   bool isAnonymous, const std::optional<QString>& anonymousName,
                                   const std::optional<QString>& parentId);

private:
    QString postId_;
    std::shared_ptr<CommentRepository> repository_;
};

// A tap on a post's heart: toggles the like, then refreshes the user's liked
// posts and the post's count. A failure is only logged.
QCoro::Task<> toggleBoardLike(state::ProviderContainer& container, QString postId, QString userId);

extern const state::Provider<std::shared_ptr<BoardRepository>> boardRepo;
extern const state::Provider<std::shared_ptr<CommentRepository>> commentRepo;

// The post lists, closed when nothing watches them.
extern const state::StreamProvider<Posts> boardStreamProvider;
extern const state::StreamProvider<Posts> boardOrderLikeCountStreamProvider;
extern const state::StreamProvider<Posts> boardCurrentUserDataStreamProvider;
// By post id: its number of likes. By user id: the posts the user likes.
extern const state::Family<state::StreamProvider<int>, QString> boardLikeCountProvider;
extern const state::Family<state::StreamProvider<LikedMap>, QString> boardLikeStreamProvider;
extern const state::AsyncNotifierProvider<BoardViewModel> boardProvider;

// By post id: its comments, oldest first.
extern const state::Family<state::StreamProvider<Comments>, QString> commentStreamProvider;
extern const state::StreamProvider<Comments> commentCurrentUserDataStreamProvider;
// By (user id, post id): the comments of the post that the user likes.
extern const state::Family<state::StreamProvider<LikedMap>, std::pair<QString, QString>> commentLikeStreamProvider;
extern const state::Family<state::AsyncNotifierProvider<CommentViewModel>, QString> commentProvider;

} // namespace vantorel::board
