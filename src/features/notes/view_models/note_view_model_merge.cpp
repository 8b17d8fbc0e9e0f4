// The fork and merge-request operations of NoteViewModel.

#include "core/log.h"
#include "core/state/async_value.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/view_models/note_view_model.h"
#include "features/notification/repositories/notification_repository.h"
#include "features/users/models/user_profile_model.h"
#include "features/users/repositories/user_repository.h"

namespace vantorel::notes {

namespace {

// Failures raised by the merge itself; their text form carries "Exception: ".
const QString kMergeCode = QStringLiteral("merge");

// The code marks the error as one of the merge's own, which textForm later tells apart from errors
// passed on from elsewhere.
Error mergeError(const QString& message) { return Error(message, kMergeCode); }

// A merge error "Merge request has no original note" gains the prefix "Exception: "; an error with
// another code keeps its message unchanged.
QString textForm(const Error& error)
{
    return error.code() == kMergeCode ? QStringLiteral("Exception: ") + error.message() : error.message();
}

} // namespace

QCoro::Task<std::optional<QString>> NoteViewModel::createFork(QString userId, NoteModel note, QString originalNoteId)
{
    const auto self = shared_from_this();
    co_return co_await repository_->createFork(std::move(note), userId, originalNoteId);
}

// The request is written outside the try, so its failure reaches the caller. Everything after it
// serves the notice and is only logged when it fails, because the request already exists by then.
QCoro::Task<> NoteViewModel::createMergeRequest(QString creatorId, QString description,
                                                std::optional<QString> forkedNoteId, QString originalNoteId,
                                                std::optional<QString> previousVersionNoteId, QString title)
{
    const auto self = shared_from_this();
    co_await repository_->createMergeRequest(creatorId, description, forkedNoteId, originalNoteId,
                                             previousVersionNoteId, title);
    try {
        const NoteModel note = co_await repository_->getNote(originalNoteId);
        if (note.creatorId == creatorId)
            co_return;
        const std::shared_ptr<users::UserRepository> users = ref().read(users::userRepo);
        const std::optional<QJsonObject> row = co_await users->findProfile(creatorId);
        if (!row)
            co_return;
        const users::UserProfileModel requester = users::UserProfileModel::fromJson(*row);
        notification::NewNotification notice;
        notice.userId = note.creatorId;
        notice.type = QStringLiteral("merge_request");
        notice.title = QStringLiteral("새로운 Merge Request");
        notice.body = requester.userName + QStringLiteral("님이 \"") + note.title +
                      QStringLiteral("\" 노트에 Merge Request를 생성했습니다: ") + title;
        notice.targetType = QStringLiteral("note");
        notice.targetId = originalNoteId;
        notice.fromUserId = creatorId;
        notice.relatedId = forkedNoteId;
        const auto notices = ref().read(notification::notificationRepoProvider);
        co_await notices->createNotification(notice);
    } catch (const std::exception& e) {
        vlog::warn("Merge Request 알림 생성 실패: ", QString::fromUtf8(e.what()));
    }
}

// Checks come first and write nothing; then the note is written, read back and the request marked.
// The inner try covers the steps that may need undoing, the outer one gathers every failure for
// the common prefix.
QCoro::Task<> NoteViewModel::acceptMergeRequest(QString requestId, QString userId)
{
    const auto self = shared_from_this();
    const std::shared_ptr<NoteRepository> repository = repository_;
    std::optional<Error> failure;
    try {
        const MergeRequestModel request = co_await repository->getMergeRequest(requestId);
        if (request.status != QLatin1String("open"))
            throw mergeError(QStringLiteral("Cannot accept merge request that is not open"));
        const NoteModel proposal = co_await repository->getForkNote(request.forkedNoteId);
        if (!request.originalNoteId)
            throw mergeError(QStringLiteral("Merge request has no original note"));
        const NoteModel original = co_await repository->getNote(*request.originalNoteId);
        // The owner filter of a note write would make anyone else's merge a silent no-op.
        if (original.creatorId != userId)
            throw mergeError(QStringLiteral("Only the note's owner can accept a merge request"));
        // Only the title and content come from the proposal; the remaining fields are those of the
        // original, which is kept unchanged for the way back.
        const NoteModel merged = original.copyWith({.title = proposal.title, .content = proposal.content});

        // Tells a failed note write, which needs no restoring, from a failure in a later step,
        // which does.
        bool written = false;
        // The error is stored because C++ allows no co_await inside a catch handler, and restoring
        // the note has to wait for the repository.
        std::optional<Error> stepFailure;
        try {
            co_await repository->updateOwnNote(merged, userId);
            written = true;
            const NoteModel check = co_await repository->getNote(*request.originalNoteId);
            // An empty title counts as a failed write too, and leads to the restore below.
            if (check.title.isEmpty() || check.id != request.originalNoteId)
                throw mergeError(QStringLiteral("Note update verification failed: Updated note not found or invalid"));
            // Comes last, so a request is marked merged only after the note was read back. If this
            // step throws, the note is restored as well.
            co_await repository->updateMergeRequestStatus(requestId, QStringLiteral("merged"));
        } catch (...) {
            stepFailure = state::errorFrom(std::current_exception());
        }
        if (stepFailure) {
            vlog::error("Error during merge transaction: ", stepFailure->message());
            if (written) {
                std::optional<Error> restoreFailure;
                try {
                    co_await repository->updateNote(original, userId);
                } catch (...) {
                    restoreFailure = state::errorFrom(std::current_exception());
                }
                if (restoreFailure) {
                    vlog::error("Rollback failed: ", restoreFailure->message());
                    // Replaces the step's own error, which by then is only in the log, because the
                    // note may now hold the proposal's text.
                    throw mergeError(QStringLiteral("Critical: Merge failed and rollback failed"));
                }
                vlog::info("Successfully rolled back to original note state");
            }
            // After a successful restore the caller still learns the first error, by way of the
            // outer catch.
            throw *stepFailure;
        }
    } catch (...) {
        failure = state::errorFrom(std::current_exception());
    }
    if (failure) {
        vlog::error("Merge request failed: ", failure->message());
        // The code is passed on, so callers can still tell the kinds of error apart. A request
        // that is not open gives "Failed to accept merge request: Exception: Cannot accept merge
        // request that is not open".
        throw Error(QStringLiteral("Failed to accept merge request: ") + textForm(*failure), failure->code());
    }
}

QCoro::Task<> NoteViewModel::rejectMergeRequest(QString requestId)
{
    const auto self = shared_from_this();
    // A failure here goes to the caller as it is, without the prefix that acceptMergeRequest adds.
    co_await repository_->updateMergeRequestStatus(requestId, QStringLiteral("rejected"));
}

} // namespace vantorel::notes
