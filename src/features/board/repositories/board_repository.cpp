/*
 * Turns backend rows into live lists of posts, comments and likes, and sends the writes back. A
 * read opens a realtime table stream and maps each emitted row array to models, a map or a count.
 * Posts and comments are read from views but written to the tables beneath them, and each stream
 * names its table as the source of changes. Writes are single requests awaited by the caller.
 * Updates and deletes of posts and comments ask for the affected ids, because an empty answer is
 * the only sign here that no row was touched.
 */
#include "features/board/repositories/board_repository.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/time.h"
#include "core/state/mapped_stream.h"

namespace vantorel::board {

namespace {

// Reads of posts and comments use the views board_posts and board_comments, which blank the writer
// of another user's anonymous row; inserts, updates and deletes must name boards and comments.
const QString kPosts = QStringLiteral("board_posts");
const QString kBoards = QStringLiteral("boards");
const QString kCommentView = QStringLiteral("board_comments");
const QString kComments = QStringLiteral("comments");
const QString kLikeBoards = QStringLiteral("like_boards");
const QString kLikeComments = QStringLiteral("like_comments");
const QString kId = QStringLiteral("id");
const QString kUserId = QStringLiteral("user_id");
const QString kBoardId = QStringLiteral("board_id");
const QString kCommentId = QStringLiteral("comment_id");
const QString kCreatorId = QStringLiteral("creator_id");
const QString kCreatedAt = QStringLiteral("created_at");

// Keeps the order of the rows as they arrive. An exception from T::fromJson leaves the function,
// so one unreadable row fails the whole list instead of being left out.
template <typename T>
QList<T> rowsOf(const QJsonArray& rows)
{
    QList<T> list;
    list.reserve(rows.size());
    for (const QJsonValue& row : rows)
        list.append(T::fromJson(row.toObject()));
    return list;
}

// A write that asked for the changed ids back and got none was refused by the rows' rules.
void requireChanged(const QJsonArray& rows, const QString& what)
{
    // An id that matches nothing gives the same empty array as a refused row, so not_changed
    // covers both and callers cannot tell them apart.
    if (rows.isEmpty())
        throw Error(what + QStringLiteral(": no such row of yours"), QStringLiteral("not_changed"));
}

} // namespace

BoardRepository::BoardRepository(backend::BackendClient& client) : client_(client) {}

// Shared by the three post feeds, which differ only in sort column and filter. Without a creatorId
// no filter is set and every visible post is streamed.
state::Stream<Posts> BoardRepository::posts(const QString& orderColumn, const std::optional<QString>& creatorId) const
{
    backend::TableStreamOptions options;
    if (creatorId)
        options.eq = backend::StreamEq{kCreatorId, *creatorId};
    // False sorts descending: newest first for created_at, most liked first for like_count.
    options.order = backend::StreamOrder{orderColumn, false};
    // The rows come from the view, but the changes to listen for happen in the table that
    // insertBoardData, updateBoard and deleteBoard write.
    options.changeSource = kBoards;
    const backend::TableStream rows = client_.realtime().stream(kPosts, options);
    return state::mapStream<Posts, QJsonArray>(rows, rowsOf<BoardModel>);
}

state::Stream<Posts> BoardRepository::fetchBoardData() const
{
    return posts(kCreatedAt, std::nullopt);
}

state::Stream<Posts> BoardRepository::fetchBoardDataOrderLikeCount() const
{
    return posts(QStringLiteral("like_count"), std::nullopt);
}

state::Stream<Posts> BoardRepository::fetchBoardDataCurrentUser(const QString& userId) const
{
    // An empty id must not reach the filter: the view shows creator_id "" for other users'
    // anonymous posts, so filtering on it would list those as the user's own.
    if (userId.isEmpty())
        return singleValueStream(Posts());
    return posts(kCreatedAt, userId);
}

// Both a failed request and a row that BoardModel::fromJson rejects end in the catch, so callers
// get an empty optional and no exception. The id is taken by value because the coroutine may
// outlive the caller's string.
QCoro::Task<std::optional<BoardModel>> BoardRepository::getBoardById(QString postId)
{
    std::optional<BoardModel> post;
    try {
        const QJsonObject row = co_await client_.from(kPosts).select().eq(kId, postId).single();
        post = BoardModel::fromJson(row);
    } catch (...) {
        vlog::warn("Error fetching board: ", state::errorFrom(std::current_exception()).message());
    }
    co_return post;
}

// The row goes out without an id, since toJson omits it; the backend gives the post its own.
QCoro::Task<> BoardRepository::insertBoardData(BoardModel post)
{
    co_await client_.from(kBoards).insert(post.toJson()).execute();
}

QCoro::Task<> BoardRepository::updateBoard(BoardModel post)
{
    if (!post.id || post.id->isEmpty())
        throw Error(QStringLiteral("A post without an id cannot be updated"), QStringLiteral("no_id"));
    // Only four columns are picked from the full row. The writer, anonymity, created_at and
    // like_count of the passed model are not sent, so a stale copy cannot overwrite them.
    const QJsonObject row = post.toJson();
    QJsonObject values;
    for (const QString& column : {QStringLiteral("title"), QStringLiteral("board_name"), QStringLiteral("content"),
                                  QStringLiteral("updated_at")})
        values.insert(column, row.value(column));
    // The select makes the update answer with the ids it changed, which requireChanged needs to
    // tell success from no match.
    const QJsonArray changed = co_await client_.from(kBoards).update(values).eq(kId, *post.id).select(kId).execute();
    requireChanged(changed, QStringLiteral("Post not updated"));
}

QCoro::Task<> BoardRepository::deleteBoard(QString postId, QString userId)
{
    (void)userId; // the row's rule keeps the post to its writer
    // Filters by id alone and leaves ownership to the backend, so another user's post comes back
    // as an empty array and fails in the next step.
    const QJsonArray removed = co_await client_.from(kBoards).remove().eq(kId, postId).select(kId).execute();
    requireChanged(removed, QStringLiteral("Post not deleted"));
}

// Looks for the user's like first, then deletes or inserts it. These are separate requests, so
// another toggle can run between them.
QCoro::Task<> BoardRepository::toggleLike(QString postId, QString userId)
{
    const QJsonArray existing =
        co_await client_.from(kLikeBoards).select(kId).eq(kUserId, userId).eq(kBoardId, postId).execute();
    if (!existing.isEmpty()) {
        // The result is not checked: when the like has already gone, the wanted state is reached
        // anyway.
        co_await client_.from(kLikeBoards).remove().eq(kUserId, userId).eq(kBoardId, postId).execute();
        co_return;
    }
    vlog::debug("response is Empty. Try Insert Data");
    const QJsonObject row{{kUserId, userId}, {kBoardId, postId}};
    // Two toggles that both found no like may both insert; the conflict on user and post is then
    // ignored, which leaves one like and no error.
    const backend::UpsertOptions once{.onConflict = QStringLiteral("user_id,board_id"), .ignoreDuplicates = true};
    co_await client_.from(kLikeBoards).upsert(row, once).execute();
}

// A post the user does not like has no key, so false is never stored; a lookup that misses means
// not liked.
state::Stream<LikedMap> BoardRepository::fetchLikedData(const QString& userId) const
{
    const backend::TableStream rows = client_.realtime().stream(kLikeBoards, {.eq = backend::StreamEq{kUserId, userId}});
    return state::mapStream<LikedMap, QJsonArray>(rows, [](const QJsonArray& list) {
        LikedMap liked;
        for (const QJsonValue& row : list)
            liked.insert(row.toObject().value(kBoardId).toString(), true);
        return liked;
    });
}

// Counts the like rows of the post instead of reading like_count, so three rows give 3 and none
// gives 0.
state::Stream<int> BoardRepository::watchLikeCount(const QString& postId) const
{
    const backend::TableStream rows = client_.realtime().stream(kLikeBoards, {.eq = backend::StreamEq{kBoardId, postId}});
    return state::mapStream<int, QJsonArray>(rows, [](const QJsonArray& list) { return int(list.size()); });
}

CommentRepository::CommentRepository(backend::BackendClient& client) : client_(client) {}

// Shared by the lists per post and per writer. True sorts ascending, the reverse of the post
// feeds, so a thread reads from its oldest comment down.
state::Stream<Comments> CommentRepository::comments(const QString& column, const QString& value) const
{
    backend::TableStreamOptions options;
    options.eq = backend::StreamEq{column, value};
    options.order = backend::StreamOrder{kCreatedAt, true};
    options.changeSource = kComments;
    const backend::TableStream rows = client_.realtime().stream(kCommentView, options);
    return state::mapStream<Comments, QJsonArray>(rows, rowsOf<CommentModel>);
}

state::Stream<Comments> CommentRepository::fetchComments(const QString& postId) const
{
    return comments(kBoardId, postId);
}

state::Stream<Comments> CommentRepository::fetchCommentsCurrentUser(const QString& userId) const
{
    // As with posts, creator_id "" marks other users' anonymous comments, so an empty id must not
    // be used as a filter.
    if (userId.isEmpty())
        return singleValueStream(Comments());
    return comments(kCreatorId, userId);
}

QCoro::Task<> CommentRepository::addComment(CommentModel comment)
{
    co_await client_.from(kComments).insert(comment.toJson()).execute();
}

// Both ids have to match: a comment id paired with another post's id deletes nothing and throws
// not_changed.
QCoro::Task<> CommentRepository::deleteComment(QString postId, QString commentId)
{
    const QJsonArray removed =
        co_await client_.from(kComments).remove().eq(kBoardId, postId).eq(kId, commentId).select(kId).execute();
    requireChanged(removed, QStringLiteral("Comment not deleted"));
}

QCoro::Task<> CommentRepository::toggleLike(QString postId, QString commentId, QString userId)
{
    vlog::debug("Try toggleLike Comment..");
    const QJsonArray existing = co_await client_.from(kLikeComments)
                                    .select(kId)
                                    .eq(kCommentId, commentId)
                                    .eq(kUserId, userId)
                                    .eq(kBoardId, postId)
                                    .execute();
    if (!existing.isEmpty()) {
        vlog::debug("Already Exist.. delete Data");
        co_await client_.from(kLikeComments)
            .remove()
            .eq(kCommentId, commentId)
            .eq(kUserId, userId)
            .eq(kBoardId, postId)
            .execute();
        co_return;
    }
    vlog::debug("Insert Like Data");
    const QJsonObject row{{kCommentId, commentId}, {kUserId, userId}, {kBoardId, postId}};
    // A like is unique per user and comment; board_id is stored with it so that fetchLikedData can
    // pick out one post's likes.
    const backend::UpsertOptions once{.onConflict = QStringLiteral("user_id,comment_id"), .ignoreDuplicates = true};
    co_await client_.from(kLikeComments).upsert(row, once).execute();
}

// The stream is filtered by user and the post is matched in the mapping. With likes on c1 in p1
// and c2 in p2, asking for p1 gives only c1. The lambda holds its own copy of postId because it
// runs after this call has returned.
state::Stream<LikedMap> CommentRepository::fetchLikedData(const QString& postId, const QString& userId) const
{
    const backend::TableStream rows = client_.realtime().stream(kLikeComments, {.eq = backend::StreamEq{kUserId, userId}});
    return state::mapStream<LikedMap, QJsonArray>(rows, [postId](const QJsonArray& list) {
        LikedMap liked;
        for (const QJsonValue& value : list) {
            const QJsonObject row = value.toObject();
            if (row.value(kBoardId).toString() == postId)
                liked.insert(row.value(kCommentId).toString(), true);
        }
        vlog::debug("This is likecomment Data..", liked.size());
        return liked;
    });
}

} // namespace vantorel::board
