#pragma once

#include "common/ai_services/chat_message.h"
#include "core/state/stream.h"

#include <QCoroTask>
#include <QString>
#include <memory>

namespace vantorel::common::ai {

// A client of one chat model at one provider. Every call sends the prompt anew;
// the client keeps no conversation of its own.
class ChatModel : public std::enable_shared_from_this<ChatModel> {
public:
    struct Options {
        QString model;
        double temperature = 1.0;
    };

    explicit ChatModel(Options options) : options_(std::move(options)) {}
    virtual ~ChatModel() = default;

    const Options& options() const { return options_; }

    // The whole answer as one AI message. Failures throw ProviderError.
    virtual QCoro::Task<ChatMessage> invoke(Prompt prompt) = 0;
    // The answer in pieces of new text, as they arrive; sent when listened to.
    // It ends after the provider's end of answer; a failure, a stream that
    // breaks off before that end, or a stalled one ends it with a ProviderError.
    // Cancelling closes the connection at once.
    virtual state::Stream<QString> stream(Prompt prompt) = 0;

private:
    Options options_;
};

} // namespace vantorel::common::ai
