/*
 * Reads and writes rows of the notifications table through the backend client. Small helpers build
 * the row, the filters and the read stamp, and turn fetched rows into models for both the one-off
 * read and the live stream. Reads that fail fall back to 0 or an empty list, while failed writes
 * are logged and thrown again with a message for the operation. Changes aimed at one notice also
 * check that a row was really affected.
 */
#include "features/notification/repositories/notification_repository.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"
#include "core/log.h"
#include "core/state/async_value.h"
#include "core/time.h"
#include "core/state/mapped_stream.h"

#include <QDateTime>
#include <QJsonObject>

namespace vantorel::notification {

namespace {

const QString kNotifications = QStringLiteral("notifications");

// Builds the insert row. It sets no id, an empty userId goes out as null instead of an empty
// string, and the notice starts unread with the local clock's current time as created_at.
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

// The query behind the unread count. It selects just the id, since the caller wants the number of
// rows and not their contents.
backend::QueryBuilder unreadOf(backend::BackendClient& client, const QString& userId)
{
    return client.from(kNotifications)
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("user_id"), userId)
        .eq(QStringLiteral("is_read"), false);
}

// Converts the rows in the order given. One row that fromJson rejects makes the whole conversion
// throw: getNotifications then returns an empty list, while the stream passes the error on. A
// value that is not an object becomes an empty object and so fails on its missing id.
QList<NotificationModel> noticesOf(const QJsonArray& rows)
{
    QList<NotificationModel> list;
    list.reserve(rows.size());
    for (const QJsonValue& row : rows)
        list.append(NotificationModel::fromJson(row.toObject()));
    return list;
}

// The columns a write sets to mark notices read; both travel in one update, so a row does not get
// the flag without its time.
QJsonObject readNow()
{
    return QJsonObject{{QStringLiteral("is_read"), true},
                       {QStringLiteral("read_at"), timeutil::toIso(QDateTime::currentDateTime())}};
}

// Runs a write; a failure is logged under `logLine` and thrown as `message` + the failure.
QCoro::Task<> guarded(QCoro::Task<> work, const char* logLine, const char* message)
{
    // The failure is kept and handled after the catch block. The new Error carries the old code,
    // so a caller can still tell "not_changed" from other failures although the message now has a
    // prefix.
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const Error error = state::errorFrom(failure);
        vlog::error(logLine, error.message());
        throw Error(QString::fromUtf8(message) + error.message(), error.code());
    }
}

// Runs a query for its effect alone and drops the rows, which gives it the Task<> shape that
// guarded() takes. Matching no row counts as success here.
QCoro::Task<> executed(backend::QueryBuilder query)
{
    co_await query.execute();
}

// Asks the write to return the ids of the rows it touched. An update or delete whose filter
// matches nothing is not an error in itself, so an empty answer is turned into one here.
QCoro::Task<> changedSome(backend::QueryBuilder query)
{
    const QString id = QStringLiteral("id");
    const backend::QueryBuilder returning = query.select(id);
    const QJsonArray rows = co_await returning.execute();
    if (rows.isEmpty())
        throw Error(QStringLiteral("no such notice of yours"), QStringLiteral("not_changed"));
}

} // namespace

NotificationRepository::NotificationRepository(backend::BackendClient& client) : client_(client) {}

// Does its own logging and rethrowing instead of going through guarded(). The notice is taken by
// value, so the coroutine owns it and can still name the recipient in the log line after the
// insert has suspended it.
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
    // A failed count is not passed on: the caller gets 0 and cannot tell it from a user who has no
    // unread notices; the log line is the only trace.
    if (failure) {
        vlog::error("[NotificationRepo] Error getting unread count: ", state::errorFrom(failure).message());
        co_return 0;
    }
    co_return int(count);
}

QCoro::Task<QList<NotificationModel>> NotificationRepository::getNotifications(QString userId)
{
    QList<NotificationModel> list;
    try {
        const QJsonArray rows = co_await client_.from(kNotifications)
                                    .select(NotificationModel::columns())
                                    .eq(QStringLiteral("user_id"), userId)
                                    .order(QStringLiteral("created_at"), {.ascending = false})
                                    .execute();
        // The conversion stays inside the try, so a malformed row ends in the same logged empty
        // list as a failed request.
        list = noticesOf(rows);
    } catch (...) {
        vlog::error("[NotificationRepo] Error fetching notifications: ", state::errorFrom(std::current_exception()).message());
        list.clear();
    }
    co_return list;
}

// Uses the same user filter, column list and newest-first order as getNotifications, with
// noticesOf applied to each batch of rows. Keep the two in step, or the live list and the fetched
// one will differ.
state::Stream<QList<NotificationModel>> NotificationRepository::streamNotifications(const QString& userId) const
{
    backend::TableStreamOptions options;
    options.eq = backend::StreamEq{QStringLiteral("user_id"), userId};
    options.order = backend::StreamOrder{QStringLiteral("created_at"), false};
    options.columns = NotificationModel::columns();
    const backend::TableStream rows = client_.realtime().stream(kNotifications, options);
    return state::mapStream<QList<NotificationModel>, QJsonArray>(rows, noticesOf);
}

// Filters by id alone; when no row comes back, changedSome throws and guarded() adds the prefix.
// The success line is reached only if nothing was thrown.
QCoro::Task<> NotificationRepository::markAsRead(QString notificationId)
{
    const backend::QueryBuilder query = client_.from(kNotifications).update(readNow()).eq(QStringLiteral("id"), notificationId);
    QCoro::Task<> work = changedSome(query);
    const char* logLine = "[NotificationRepo] Error marking notification as read: ";
    const char* message = "Failed to mark notification as read: ";
    co_await guarded(std::move(work), logLine, message);
    vlog::info("[NotificationRepo] Marked notification as read: ", notificationId);
}

QCoro::Task<> NotificationRepository::markAllAsRead(QString userId)
{
    // The is_read filter keeps notices that were read earlier from getting a new read_at.
    const backend::QueryBuilder query = client_.from(kNotifications)
                                            .update(readNow())
                                            .eq(QStringLiteral("user_id"), userId)
                                            .eq(QStringLiteral("is_read"), false);
    // Uses executed and not changedSome: a user without unread notices matches no row, and that
    // must not fail.
    QCoro::Task<> work = executed(query);
    const char* logLine = "[NotificationRepo] Error marking all notifications as read: ";
    const char* message = "Failed to mark all notifications as read: ";
    co_await guarded(std::move(work), logLine, message);
    vlog::info("[NotificationRepo] Marked all notifications as read for user: ", userId);
}

QCoro::Task<> NotificationRepository::deleteNotification(QString notificationId)
{
    // A second delete of the same id matches no row and so ends in an error, just like an unknown
    // id.
    const backend::QueryBuilder query = client_.from(kNotifications).remove().eq(QStringLiteral("id"), notificationId);
    QCoro::Task<> work = changedSome(query);
    const char* logLine = "[NotificationRepo] Error deleting notification: ";
    const char* message = "Failed to delete notification: ";
    co_await guarded(std::move(work), logLine, message);
    vlog::info("[NotificationRepo] Deleted notification: ", notificationId);
}

const state::Provider<std::shared_ptr<NotificationRepository>> notificationRepoProvider(
    [](state::Ref& ref) { return std::make_shared<NotificationRepository>(common::backendClient(ref)); });

} // namespace vantorel::notification
