/*
 * Writes mentions through the repository and reports the progress as the notifier's state. build()
 * has to run first, since it fetches the repository that createMention uses.
 */
#include "features/mention/view_models/mention_view_model.h"

#include "features/mention/repositories/mention_repository.h"

#include <QUuid>

namespace vantorel::mention {

QCoro::Task<NoValue> MentionViewModel::build()
{
    repository_ = ref().read(mentionRepo);
    co_return NoValue();
}

// Only assembles the record, without storing it. Each call makes a new id, so the same arguments
// give two distinct mentions.
MentionModel MentionViewModel::newMention(const QString& boardId, const QString& commentId, const QString& content,
                                          const QString& fromUserId, const QString& toUserId,
                                          const MentionOptions& options)
{
    MentionModel m;
    m.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.commentId = commentId;
    m.fromUserId = fromUserId;
    m.toUserId = toUserId;
    m.boardId = boardId;
    m.createdAt = QDateTime::currentDateTime();
    m.isRead = false;
    m.isAnonymous = options.isAnonymous;
    m.anonymousName = options.anonymousName;
    m.content = content;
    return m;
}

QCoro::Task<> MentionViewModel::createMention(QString boardId, QString commentId, QString content,
                                              QString fromUserId, QString toUserId, MentionOptions options)
{
    // Keeps the notifier alive across the co_await, since its state is used afterwards.
    const auto self = shared_from_this();
    setState(state().toLoading());
    const MentionModel mention = newMention(boardId, commentId, content, fromUserId, toUserId, options);
    // A copy of its own, so the repository outlives the wait even if repository_ is replaced
    // meanwhile.
    const std::shared_ptr<MentionRepository> repository = repository_;
    std::exception_ptr failure;
    try {
        co_await repository->createMention(mention);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The notifier may have been unmounted during the wait. Its state is then left alone, but
        // the caller still gets the exception.
        if (mounted())
            setState(state().toError(state::errorFrom(failure)));
        std::rethrow_exception(failure);
    }
    if (mounted())
        setState(state::AsyncValue<NoValue>::data(NoValue()));
}

const state::AsyncNotifierProvider<MentionViewModel> mentionProvider;

} // namespace vantorel::mention
