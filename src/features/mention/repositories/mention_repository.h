#pragma once

#include "core/state/async_providers.h"
#include "core/state/stream.h"
#include "core/state/value_providers.h"
#include "features/mention/models/mention_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::mention {

// The mentions table: written once, never changed. Only the told user can
// read a mention, so an insert asks for nothing back.
class MentionRepository {
public:
    explicit MentionRepository(backend::BackendClient& client);

    // Failures reach the caller.
    QCoro::Task<> createMention(MentionModel mention);
    // The user's mentions, newest first, live. A row that cannot be read makes
    // that delivery an error.
    state::Stream<QList<MentionModel>> fetchMentions(const QString& userId) const;

private:
    backend::BackendClient& client_;
};

// The one repository of the container, over the window's backend client.
extern const state::Provider<std::shared_ptr<MentionRepository>> mentionRepo;
// By user id: fetchMentions, subscribed for the container's life once read.
extern const state::Family<state::StreamProvider<QList<MentionModel>>, QString> mentionStreamProvider;

} // namespace vantorel::mention
