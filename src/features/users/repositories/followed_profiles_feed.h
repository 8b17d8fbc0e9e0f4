#pragma once

#include "core/state/stream.h"
#include "features/users/models/user_profile_model.h"
#include "features/users/repositories/user_repository.h"

#include <QJsonArray>
#include <QList>
#include <deque>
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
    static QCoro::Task<> drain(std::shared_ptr<FollowedProfilesFeed> self);
    QCoro::Task<QList<UserProfileModel>> profilesOf(QJsonArray follows);

    backend::BackendClient& client_;
    UserRepository repository_;
    QString userId_;
    state::StreamSink<QList<UserProfileModel>> sink_;
    state::StreamSubscription subscription_;
    std::deque<QJsonArray> waiting_;
    bool draining_ = false;
    bool stopped_ = false;
};

} // namespace vantorel::users
