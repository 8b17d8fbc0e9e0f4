#pragma once

#include "core/state/ordered_async_mapper.h"
#include "core/state/stream.h"
#include "features/users/models/user_profile_model.h"
#include "features/users/repositories/user_repository.h"

#include <QJsonArray>
#include <QList>
#include <memory>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::users {

// One listening to the follows of a user: each set of user_follows rows the
// stream delivers becomes the list of the followed profiles, read one after
// the other; sets are finished strictly in the order they arrived.
class FollowedProfilesFeed : public std::enable_shared_from_this<FollowedProfilesFeed> {
public:
    FollowedProfilesFeed(backend::BackendClient& client, QString userId, state::StreamSink<QList<UserProfileModel>> sink);

    void start();
    void stop();

private:
    static QCoro::Task<QList<UserProfileModel>> profilesOf(std::weak_ptr<FollowedProfilesFeed> weak, QJsonArray follows);

    backend::BackendClient& client_;
    UserRepository repository_;
    QString userId_;
    state::StreamSink<QList<UserProfileModel>> sink_;
    state::StreamSubscription subscription_;
    std::shared_ptr<state::OrderedAsyncMapper<QJsonArray, QList<UserProfileModel>>> profiles_;
};

} // namespace vantorel::users
