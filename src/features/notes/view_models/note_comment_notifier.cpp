#include "features/notes/view_models/note_comment_notifier.h"

#include "app/backend_instance.h"
#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "core/log.h"
#include "core/state/mapped_stream.h"

namespace vantorel::notes {

namespace {

const QString kComments = QStringLiteral("note_comments");

NoteComments commentsOf(const QJsonArray& rows)
{
    NoteComments comments;
    comments.reserve(rows.size());
    for (const QJsonValue& row : rows)
        comments.append(NoteCommentModel::fromJson(row.toObject()));
    return comments;
}

state::Stream<NoteComments> streamComments(const QString& noteId, bool ascending)
{
    const backend::TableStream rows = app::backendClient().realtime().stream(
        kComments, {.eq = backend::StreamEq{QStringLiteral("note_id"), noteId},
                    .order = backend::StreamOrder{QStringLiteral("created_at"), ascending}});
    return state::mapStream<NoteComments, QJsonArray>(rows, commentsOf);
}

} // namespace

NoteCommentNotifier::NoteCommentNotifier(QString noteId) : noteId_(std::move(noteId)) {}

NoteCommentNotifier::~NoteCommentNotifier() = default;

state::AsyncValue<NoteComments> NoteCommentNotifier::build()
{
    subscription_ = streamComments(noteId_, false).listen(
        [this](const NoteComments& comments) { setState(state::AsyncValue<NoteComments>::data(comments)); },
        [this](const Error& error) { setState(state().toError(error)); });
    return state::AsyncValue<NoteComments>::loading();
}

void NoteCommentNotifier::fail(const QString& what, const Error& error)
{
    vlog::error(what, error.message());
    setState(state().toError(error));
}

QCoro::Task<> NoteCommentNotifier::addComment(QString content, QString creatorId, std::optional<QString> parentId)
{
    const auto self = shared_from_this();
    NoteCommentModel comment;
    comment.noteId = noteId_;
    comment.creatorId = creatorId;
    comment.content = content;
    comment.createdAt = QDateTime::currentDateTime();
    comment.parentId = parentId;
    const QJsonObject row = comment.toJson();
    std::optional<Error> failure;
    try {
        co_await app::backendClient().from(kComments).insert(row).execute();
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
        const QJsonArray removed = co_await app::backendClient()
                                       .from(kComments)
                                       .remove()
                                       .eq(QStringLiteral("id"), commentId)
                                       .select(QStringLiteral("id"))
                                       .execute();
        if (removed.isEmpty())
            failure = Error(QStringLiteral("Comment not deleted: not found or not yours"), QStringLiteral("not_changed"));
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    if (failure) {
        fail(QStringLiteral("Error deleting comment: "), *failure);
        throw *failure;
    }
}

const state::Family<state::StreamProvider<NoteComments>, QString> noteCommentStreamProvider =
    state::StreamProvider<NoteComments>::family<QString>(
        [](state::Ref&, const QString& noteId) { return streamComments(noteId, true); });

const state::Family<state::NotifierProvider<NoteCommentNotifier>, QString> noteCommentProvider =
    state::NotifierProvider<NoteCommentNotifier>::family<QString>();

} // namespace vantorel::notes
