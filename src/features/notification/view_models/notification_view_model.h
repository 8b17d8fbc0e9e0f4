#pragma once

#include "core/state/async_providers.h"
#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/notification/models/notification_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace vantorel::notification {

class NotificationRepository;

using Notices = QList<NotificationModel>;

// One user's notices: loaded once, then changed only by its own operations
// (the notification centre shows the live stream). Each operation changes
// the list only after the backend call succeeded; a failure is logged,
// leaves the list alone and reaches the caller.
class NotificationViewModel : public state::Notifier<state::AsyncValue<Notices>> {
public:
    explicit NotificationViewModel(QString userId) : userId_(std::move(userId)) {}

    state::AsyncValue<Notices> build() override;

    QCoro::Task<> markAsRead(QString notificationId);
    QCoro::Task<> markAllAsRead();
    QCoro::Task<> deleteNotification(QString notificationId);

private:
    QCoro::Task<> loadNotifications();
    // Awaits the write; then, with a list held, applies `edit` to it. A failure is logged under `logLine` and rethrown.
    QCoro::Task<> change(QCoro::Task<> work, const char* logLine, std::function<void(Notices&)> edit);

    QString userId_;
    std::shared_ptr<NotificationRepository> repository_;
};

// By user id: the view model of the user's notices.
extern const state::Family<state::NotifierProvider<NotificationViewModel>, QString> notificationProvider;
// By user id: the user's notices, newest first, live.
extern const state::Family<state::StreamProvider<Notices>, QString> notificationStreamProvider;

} // namespace vantorel::notification
