/*
 * Holds one user's notices in memory and keeps them in line with the backend. Building starts a
 * background load and reports loading until that finishes. The write operations share one path:
 * await the repository call, then edit a copy of the current list and publish it. A failed write
 * leaves the list untouched and reaches the caller. The live stream provider at the end is
 * separate and does not read this list.
 */
#include "features/notification/view_models/notification_view_model.h"

#include "common/services/signed_in_user.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/ref.h"
#include "features/notification/repositories/notification_repository.h"

#include <QDateTime>

namespace vantorel::notification {

state::AsyncValue<Notices> NotificationViewModel::build()
{
    repository_ = ref().read(notificationRepoProvider);
    ref().watch(common::signedInUserIdProvider); // loaded afresh for every account
    // The captured self keeps this object alive for as long as the detached job holds the lambda;
    // the bare this alone would not.
    async::runDetached([this, self = shared_from_this()] { return loadNotifications(); }, "loading notifications");
    return state::AsyncValue<Notices>::loading();
}

QCoro::Task<> NotificationViewModel::loadNotifications()
{
    // The coroutine holds its own references and a copy of the id, so they stay valid while it is
    // suspended.
    const auto self = shared_from_this();
    const std::shared_ptr<NotificationRepository> repository = repository_;
    const QString userId = userId_;
    std::optional<state::AsyncValue<Notices>> next;
    try {
        // The repository turns a failed read into an empty list, so such a failure arrives here as
        // data and not through the catch.
        next = state::AsyncValue<Notices>::data(co_await repository->getNotifications(userId));
    } catch (...) {
        next = state().toError(state::errorFrom(std::current_exception()));
    }
    // The provider may have been disposed of during the await, and a state must not be set on it
    // then.
    if (mounted())
        setState(*next);
}

QCoro::Task<> NotificationViewModel::change(QCoro::Task<> work, const char* logLine,
                                            std::function<void(Notices&)> edit)
{
    const auto self = shared_from_this();
    try {
        co_await std::move(work);
    } catch (const std::exception& e) {
        vlog::error(logLine, e.what());
        throw;
    }
    // With no list loaded there is nothing to edit; the write itself has still succeeded, so this
    // is a normal return.
    if (!mounted() || !state().hasValue())
        co_return;
    // Read after the await, so the edit applies to the list as it is now and not as it was when
    // the write began.
    Notices list = state().value();
    edit(list);
    setState(state::AsyncValue<Notices>::data(list));
}

QCoro::Task<> NotificationViewModel::markAsRead(QString notificationId)
{
    QCoro::Task<> work = repository_->markAsRead(notificationId);
    const QDateTime now = QDateTime::currentDateTime();
    const char* logLine = "[NotificationViewModel] Error marking as read: ";
    // Captures by value because it runs after the write has finished. An id that is not in the
    // list changes nothing.
    std::function<void(Notices&)> edit = [notificationId, now](Notices& list) {
        for (NotificationModel& n : list)
            if (n.id == notificationId)
                n = n.copyWith(now);
    };
    co_await change(std::move(work), logLine, std::move(edit));
}

QCoro::Task<> NotificationViewModel::markAllAsRead()
{
    QCoro::Task<> work = repository_->markAllAsRead(userId_);
    const QDateTime now = QDateTime::currentDateTime();
    const char* logLine = "[NotificationViewModel] Error marking all as read: ";
    std::function<void(Notices&)> edit = [now](Notices& list) {
        for (NotificationModel& n : list)
            n = n.copyWith(now);
    };
    co_await change(std::move(work), logLine, std::move(edit));
}

QCoro::Task<> NotificationViewModel::deleteNotification(QString notificationId)
{
    QCoro::Task<> work = repository_->deleteNotification(notificationId);
    const char* logLine = "[NotificationViewModel] Error deleting notification: ";
    std::function<void(Notices&)> edit = [notificationId](Notices& list) {
        // Removes by id instead of position, since the list may have changed while the delete was
        // under way.
        list.removeIf([&](const NotificationModel& n) { return n.id == notificationId; });
    };
    co_await change(std::move(work), logLine, std::move(edit));
}

const state::Family<state::NotifierProvider<NotificationViewModel>, QString> notificationProvider =
    state::NotifierProvider<NotificationViewModel>::family<QString>();

const state::Family<state::StreamProvider<Notices>, QString> notificationStreamProvider =
    state::StreamProvider<Notices>::family<QString>([](state::Ref& ref, const QString& userId) {
        ref.watch(common::signedInUserIdProvider); // a stream read under another account starts afresh
        return ref.read(notificationRepoProvider)->streamNotifications(userId);
    });

} // namespace vantorel::notification
