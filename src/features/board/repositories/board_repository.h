#pragma once

#include "core/state/stream.h"
#include "core/state/value_providers.h"
#include "features/board/models/board_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::board {

using Posts = QList<BoardModel>;
using LikedMap = QHash<QString, bool>;

// Posts and their likes. Posts are read through board_posts, live from the
// changes of boards; they are written by id only, and the backend keeps each
// to its writer: a write that changed no row fails.
class BoardRepository {
public:
    explicit BoardRepository(backend::BackendClient& client);

    // Every post, newest first / by like_count, highest first.
    state::Stream<Posts> fetchBoardData() const;
    state::Stream<Posts> fetchBoardDataOrderLikeCount() const;
    // The signed-in user's posts, newest first; one empty list while signed out (no id).
    state::Stream<Posts> fetchBoardDataCurrentUser(const QString& userId) const;
    // The post, or nothing (logged) when it cannot be read.
    QCoro::Task<std::optional<BoardModel>> getBoardById(QString postId);

    QCoro::Task<> insertBoardData(BoardModel post);
    // Writes title, board, content and updated_at of the post with its id.
    QCoro::Task<> updateBoard(BoardModel post);
    // Deletes the post by id; someone else's post is not deleted and fails.
    QCoro::Task<> deleteBoard(QString postId, QString userId);

    // Likes the post, or takes the like back when there is one.
    QCoro::Task<> toggleLike(QString postId, QString userId);
    // Every post the user likes, mapped to true.
    state::Stream<LikedMap> fetchLikedData(const QString& userId) const;
    // The number of likes of the post.
    state::Stream<int> watchLikeCount(const QString& postId) const;

private:
    state::Stream<Posts> posts(const QString& orderColumn, const std::optional<QString>& creatorId) const;

    backend::BackendClient& client_;
};

using Comments = QList<CommentModel>;

// Comments and their likes. Comments are read through board_comments, live
// from the changes of comments; deleting one takes its replies with it (the
// table's cascade).
class CommentRepository {
public:
    explicit CommentRepository(backend::BackendClient& client);

    // The post's comments, oldest first.
    state::Stream<Comments> fetchComments(const QString& postId) const;
    // The signed-in user's comments, oldest first; one empty list while signed out (no id).
    state::Stream<Comments> fetchCommentsCurrentUser(const QString& userId) const;

    QCoro::Task<> addComment(CommentModel comment);
    // Fails when no row was deleted (not the writer's, or gone).
    QCoro::Task<> deleteComment(QString postId, QString commentId);

    QCoro::Task<> toggleLike(QString postId, QString commentId, QString userId);
    // The comments of the post that the user likes, mapped to true.
    state::Stream<LikedMap> fetchLikedData(const QString& postId, const QString& userId) const;

private:
    // The comments whose `column` is `value`, oldest first, live.
    state::Stream<Comments> comments(const QString& column, const QString& value) const;

    backend::BackendClient& client_;
};

// A stream that yields one value and ends.
template <typename T>
state::Stream<T> singleValueStream(T value)
{
    return state::Stream<T>([value](state::StreamSink<T> sink) -> std::function<void()> {
        sink.add(value);
        sink.close();
        return {};
    });
}

} // namespace vantorel::board
