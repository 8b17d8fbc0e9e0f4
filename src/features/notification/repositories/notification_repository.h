#pragma once

#include "core/state/stream.h"
#include "core/state/value_providers.h"
#include "features/notification/models/notification_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::notification {

// A notice to write. The backend derives the recipient from the target (a
// note, its comment, a post or its comment), so `userId` only names whom the
// writer means to tell.
struct NewNotification {
    QString userId;
    QString type;  // "board_comment", "reply_comment", "note_comment", "merge_request"
    QString title;
    QString body;
    QString targetType; // "board" or "note"
    QString targetId;
    QString fromUserId;
    std::optional<QString> relatedId; // the answered comment, or the proposed fork
};

// The notifications table. from_user_id is never readable, so every read names its columns.
class NotificationRepository {
public:
    explicit NotificationRepository(backend::BackendClient& client);

    // Inserts one unread notice created now. A failure is logged and thrown as
    // "Failed to create notification: " + the failure.
    QCoro::Task<> createNotification(NewNotification notice);
    // The user's unread notices; 0 (logged) when they cannot be counted.
    QCoro::Task<int> getUnreadCount(QString userId);
    // The user's notices, newest first; an empty list (logged) when they cannot be read.
    QCoro::Task<QList<NotificationModel>> getNotifications(QString userId);
    // The same, live; a failed read or row reaches the listener as an error.
    state::Stream<QList<NotificationModel>> streamNotifications(const QString& userId) const;
    // Failures are logged and thrown with the operation's message; a write
    // that matched no row fails too (another user's notice, or gone).
    QCoro::Task<> markAsRead(QString notificationId);
    QCoro::Task<> markAllAsRead(QString userId);
    QCoro::Task<> deleteNotification(QString notificationId);

private:
    backend::BackendClient& client_;
};

// The one repository of the container, over the window's backend client.
extern const state::Provider<std::shared_ptr<NotificationRepository>> notificationRepoProvider;

} // namespace vantorel::notification
