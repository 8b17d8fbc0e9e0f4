#include "features/notification/view_models/notification_view_model.h"

#include "core/async/detached.h"
#include "core/log.h"
#include "core/state/ref.h"
#include "features/notification/repositories/notification_repository.h"

#include <QDateTime>

namespace vantorel::notification {

state::AsyncValue<Notices> NotificationViewModel::build()
{
    repository_ = ref().read(notificationRepoProvider);
    async::runDetached([this, self = shared_from_this()] { return loadNotifications(); }, "loading notifications");
    return state::AsyncValue<Notices>::loading();
}

QCoro::Task<> NotificationViewModel::loadNotifications()
{
    const auto self = shared_from_this();
    const std::shared_ptr<NotificationRepository> repository = repository_;
    const QString userId = userId_;
    std::optional<state::AsyncValue<Notices>> next;
    try {
        next = state::AsyncValue<Notices>::data(co_await repository->getNotifications(userId));
    } catch (...) {
        next = state().toError(state::errorFrom(std::current_exception()));
    }
    if (mounted())
        setState(*next);
}

QCoro::Task<> NotificationViewModel::markAsRead(QString notificationId)
{
    const auto self = shared_from_this();
    const std::shared_ptr<NotificationRepository> repository = repository_;
    try {
        co_await repository->markAsRead(notificationId);
    } catch (const std::exception& e) {
        vlog::error("[NotificationViewModel] Error marking as read: ", e.what());
        throw;
    }
    if (!mounted() || !state().hasValue())
        co_return;
    Notices list = state().value();
    const QDateTime now = QDateTime::currentDateTime();
    for (NotificationModel& n : list)
        if (n.id == notificationId)
            n = n.copyWith(now);
    setState(state::AsyncValue<Notices>::data(list));
}

QCoro::Task<> NotificationViewModel::markAllAsRead()
{
    const auto self = shared_from_this();
    const std::shared_ptr<NotificationRepository> repository = repository_;
    const QString userId = userId_;
    try {
        co_await repository->markAllAsRead(userId);
    } catch (const std::exception& e) {
        vlog::error("[NotificationViewModel] Error marking all as read: ", e.what());
        throw;
    }
    if (!mounted() || !state().hasValue())
        co_return;
    Notices list = state().value();
    const QDateTime now = QDateTime::currentDateTime();
    for (NotificationModel& n : list)
        n = n.copyWith(now);
    setState(state::AsyncValue<Notices>::data(list));
}

QCoro::Task<> NotificationViewModel::deleteNotification(QString notificationId)
{
    const auto self = shared_from_this();
    const std::shared_ptr<NotificationRepository> repository = repository_;
    try {
        co_await repository->deleteNotification(notificationId);
    } catch (const std::exception& e) {
        vlog::error("[NotificationViewModel] Error deleting notification: ", e.what());
        throw;
    }
    if (!mounted() || !state().hasValue())
        co_return;
    Notices list = state().value();
    list.removeIf([&](const NotificationModel& n) { return n.id == notificationId; });
    setState(state::AsyncValue<Notices>::data(list));
}

const state::Family<state::NotifierProvider<NotificationViewModel>, QString> notificationProvider =
    state::NotifierProvider<NotificationViewModel>::family<QString>();

const state::Family<state::StreamProvider<Notices>, QString> notificationStreamProvider =
    state::StreamProvider<Notices>::family<QString>([](state::Ref& ref, const QString& userId) {
        return ref.read(notificationRepoProvider)->streamNotifications(userId);
    });

} // namespace vantorel::notification
