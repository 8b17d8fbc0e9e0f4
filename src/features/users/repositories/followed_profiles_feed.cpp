/*
 * Turns each set of follow rows streamed for one user into a list of profiles. start() wires two
 * stages: the subscription pushes rows into the mapper, and the mapper runs profilesOf() and
 * writes to the sink. Both stages hold weak pointers only, so whoever owns the feed keeps it alive
 * until stop().
 */
#include "features/users/repositories/followed_profiles_feed.h"

#include "backend/backend_client.h"
#include "backend/realtime/realtime_client.h"
#include "core/state/async_value.h"

namespace vantorel::users {

FollowedProfilesFeed::FollowedProfilesFeed(backend::BackendClient& client, QString userId,
                                           state::StreamSink<QList<UserProfileModel>> sink)
    : client_(client), repository_(client), userId_(std::move(userId)), sink_(std::move(sink))
{
}

// The feed must already be owned by a shared_ptr, or the weak pointer is empty and each set of
// follows becomes an empty list.
void FollowedProfilesFeed::start()
{
    // Held weakly: the subscription ends with the feed.
    const std::weak_ptr<FollowedProfilesFeed> weak = weak_from_this();
    profiles_ = std::make_shared<state::OrderedAsyncMapper<QJsonArray, QList<UserProfileModel>>>(
        [weak](QJsonArray follows) { return profilesOf(weak, std::move(follows)); }, sink_);
    backend::TableStreamOptions options;
    options.eq = backend::StreamEq{QStringLiteral("follower_id"), userId_};
    const std::weak_ptr<state::OrderedAsyncMapper<QJsonArray, QList<UserProfileModel>>> profiles = profiles_;
    subscription_ = client_.realtime().stream(QStringLiteral("user_follows"), options).listen(
        [profiles](const QJsonArray& rows) {
            if (const auto mapper = profiles.lock())
                mapper->push(rows);
        },
        [profiles](const Error& error) {
            if (const auto mapper = profiles.lock())
                mapper->addError(error);
        });
}

void FollowedProfilesFeed::stop()
{
    // No mapper exists if start() never ran.
    if (profiles_)
        profiles_->stop();
    subscription_.cancel();
}

QCoro::Task<QList<UserProfileModel>> FollowedProfilesFeed::profilesOf(std::weak_ptr<FollowedProfilesFeed> weak,
                                                                      QJsonArray follows)
{
    QList<UserProfileModel> profiles;
    // Once locked, self keeps the feed and its repository alive across the awaits below.
    const auto self = weak.lock();
    if (!self)
        co_return profiles;
    for (const QJsonValue& follow : follows) {
        const QString followingId = follow.toObject().value(QStringLiteral("following_id")).toString();
        const std::optional<QJsonObject> row = co_await self->repository_.findProfile(followingId);
        // A follow without a profile row is skipped: three follows with one missing row give two
        // profiles.
        if (row)
            profiles.append(UserProfileModel::fromJson(*row));
    }
    co_return profiles;
}

} // namespace vantorel::users
