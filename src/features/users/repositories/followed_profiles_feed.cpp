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

void FollowedProfilesFeed::start()
{
    // Held weakly: the subscription ends with the feed.
    const std::weak_ptr<FollowedProfilesFeed> weak = weak_from_this();
    backend::TableStreamOptions options;
    options.eq = backend::StreamEq{QStringLiteral("follower_id"), userId_};
    subscription_ = client_.realtime().stream(QStringLiteral("user_follows"), options).listen(
        [weak](const QJsonArray& rows) {
            const auto self = weak.lock();
            if (!self || self->stopped_)
                return;
            self->waiting_.push_back(rows);
            if (!self->draining_)
                drain(self);
        },
        [weak](const Error& error) {
            if (const auto self = weak.lock(); self && !self->stopped_)
                self->sink_.addError(error);
        });
}

void FollowedProfilesFeed::stop()
{
    stopped_ = true;
    waiting_.clear();
    subscription_.cancel();
}

QCoro::Task<> FollowedProfilesFeed::drain(std::shared_ptr<FollowedProfilesFeed> self)
{
    self->draining_ = true;
    while (!self->stopped_ && !self->waiting_.empty()) {
        QJsonArray follows = std::move(self->waiting_.front());
        self->waiting_.pop_front();
        std::optional<QList<UserProfileModel>> list;
        std::optional<Error> failure;
        try {
            list = co_await self->profilesOf(std::move(follows));
        } catch (...) {
            failure = state::errorFrom(std::current_exception());
        }
        if (self->stopped_)
            break;
        if (list)
            self->sink_.add(*list);
        else
            self->sink_.addError(*failure);
    }
    self->draining_ = false;
}

QCoro::Task<QList<UserProfileModel>> FollowedProfilesFeed::profilesOf(QJsonArray follows)
{
    QList<UserProfileModel> profiles;
    for (const QJsonValue& follow : follows) {
        const QString followingId = follow.toObject().value(QStringLiteral("following_id")).toString();
        const std::optional<QJsonObject> row = co_await repository_.findProfile(followingId);
        if (row)
            profiles.append(UserProfileModel::fromJson(*row));
    }
    co_return profiles;
}

} // namespace vantorel::users
