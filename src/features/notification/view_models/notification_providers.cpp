/*
 * Provides per-user numbers: the unread notices, and a map of how much the user has written. Both
 * watch the signed-in account, so a change of account makes them compute again. The unread count
 * comes from the repository, which hides failures as 0, while the other counts query the backend
 * directly and let a failure through.
 */
#include "features/notification/view_models/notification_providers.h"

#include "backend/backend_client.h"
#include "backend/rest/query_builder.h"
#include "common/services/backend_providers.h"
#include "common/services/signed_in_user.h"
#include "features/notification/repositories/notification_repository.h"

namespace vantorel::notification {

namespace {

// Posts and comments are counted through the views that clients may read by
// writer (the tables' creator_id is not selectable).
QCoro::Task<qint64> countByCreator(backend::BackendClient& client, QString relation, QString userId)
{
    const qint64 n = co_await client.from(relation).select(QStringLiteral("id")).eq(QStringLiteral("creator_id"), userId).count();
    co_return n;
}

// The client is held by reference across the awaits and must outlive the task. The counts run one
// after another, so a failure in one throws before the later ones start and no partly filled map
// is returned.
QCoro::Task<QMap<QString, int>> userStats(backend::BackendClient& client, QString userId)
{
    const qint64 posts = co_await countByCreator(client, QString::fromUtf8("board_posts"), userId);
    const qint64 comments = co_await countByCreator(client, QString::fromUtf8("board_comments"), userId);
    const qint64 requests = co_await countByCreator(client, QString::fromUtf8("merge_requests"), userId);
    QMap<QString, int> stats;
    // These keys are what readers of the map look up, so renaming one means changing its readers
    // too.
    stats.insert(QString::fromUtf8("postCount"), int(posts));
    stats.insert(QString::fromUtf8("commentCount"), int(comments));
    stats.insert(QString::fromUtf8("mergeRequestCount"), int(requests));
    co_return stats;
}

} // namespace

const state::Family<state::FutureProvider<int>, QString> unreadCountProvider =
    state::FutureProvider<int>::family<QString>(
        [](state::Ref& ref, const QString& userId) {
            ref.watch(common::signedInUserIdProvider); // counted afresh for every account
            return ref.read(notificationRepoProvider)->getUnreadCount(userId);
        });

const state::Family<state::FutureProvider<QMap<QString, int>>, QString> userStatsProvider =
    state::FutureProvider<QMap<QString, int>>::family<QString>(
        [](state::Ref& ref, const QString& userId) {
            // The user id argument does not change when the account does, so this watch is what
            // triggers a new count.
            ref.watch(common::signedInUserIdProvider);
            return userStats(common::backendClient(ref), userId);
        });

} // namespace vantorel::notification
