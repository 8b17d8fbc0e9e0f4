#pragma once

#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/mention/models/mention_model.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::mention {

class MentionRepository;

// The state of a notifier that holds no value: only loading, done or failed.
struct NoValue {
    bool operator==(const NoValue&) const = default;
};

struct MentionOptions {
    bool isAnonymous = false;
    std::optional<QString> anonymousName;
};

// Creates mentions. Its state has no value of its own: loading while a
// mention is written, done, or the last failure.
class MentionViewModel : public state::AsyncNotifier<NoValue> {
public:
    QCoro::Task<NoValue> build() override;

    // Writes a new mention (a fresh random id, now as its time, unread). The
    // state is loading, then done; a failure becomes the state and is rethrown.
    QCoro::Task<> createMention(QString boardId, QString commentId, QString content, QString fromUserId,
                                QString toUserId, MentionOptions options = {});

    // The record createMention writes.
    static MentionModel newMention(const QString& boardId, const QString& commentId, const QString& content,
                                   const QString& fromUserId, const QString& toUserId, const MentionOptions& options);

private:
    std::shared_ptr<MentionRepository> repository_;
};

extern const state::AsyncNotifierProvider<MentionViewModel> mentionProvider;

} // namespace vantorel::mention
