#include "features/notification/repositories/notification_repository.h"

#include "app/backend_instance.h"
#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/time.h"

#include <QDateTime>
#include <QJsonObject>

namespace vantorel::notification {

namespace {

const QString kNotifications = QStringLiteral("notifications");

QJsonObject rowOf(const NewNotification& n)
{
    return QJsonObject{
        {QStringLiteral("user_id"), n.userId.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(n.userId)},
        {QStringLiteral("type"), n.type},
        {QStringLiteral("title"), n.title},
        {QStringLiteral("body"), n.body},
        {QStringLiteral("related_id"), n.relatedId ? QJsonValue(*n.relatedId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("target_type"), n.targetType},
        {QStringLiteral("target_id"), n.targetId},
        {QStringLiteral("from_user_id"), n.fromUserId},
        {QStringLiteral("is_read"), false},
        {QStringLiteral("created_at"), timeutil::toIso(QDateTime::currentDateTime())},
    };
}

backend::QueryBuilder unreadOf(backend::BackendClient& client, const QString& userId)
{
    return client.from(kNotifications)
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("is_read"), false);
}

} // namespace

NotificationRepository::NotificationRepository(backend::BackendClient& client) : client_(client) {}

QCoro::Task<> NotificationRepository::createNotification(NewNotification notice)
{
    const QJsonObject row = rowOf(notice);
    std::exception_ptr failure;
    try {
        co_await client_.from(kNotifications).insert(row).execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString reason = state::errorFrom(failure).message();
        vlog::error("[NotificationRepo] Error creating notification: ", reason);
        throw Error(QString::fromUtf8("Failed to create notification: ") + reason, state::errorFrom(failure).code());
    }
    vlog::info("[NotificationRepo] Created notification for user: ", notice.userId, ", type: ", notice.type);
}

QCoro::Task<int> NotificationRepository::getUnreadCount(QString userId)
{
    std::exception_ptr failure;
    qint64 count = 0;
    try {
        count = co_await unreadOf(client_, userId).count();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        vlog::error("[NotificationRepo] Error getting unread count: ", state::errorFrom(failure).message());
        co_return 0;
    }
    co_return int(count);
}

const state::Provider<std::shared_ptr<NotificationRepository>> notificationRepoProvider(
    [](state::Ref&) { return std::make_shared<NotificationRepository>(app::backendClient()); });

} // namespace vantorel::notification
