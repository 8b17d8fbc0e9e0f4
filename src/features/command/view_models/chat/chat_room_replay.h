#pragma once

#include "features/command/models/llm_chat_message_model.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vantorel::command {

// Stored messages oldest first; a message without a creation time counts as `now`.
QList<LlmChatMessageModel> oldestFirst(QList<LlmChatMessageModel> messages,
                                       const QDateTime& now = QDateTime::currentDateTimeUtc());

// Pairs stored messages into the memory's exchanges while they are replayed:
// a question waits for the next answer (a later question takes its place); an
// answer without a waiting question, and any other role, is skipped.
class ExchangePairing {
public:
    using Remember = std::function<void(const QString& question, const QString& answer)>;

    explicit ExchangePairing(Remember remember) : remember_(std::move(remember)) {}

    void feed(const LlmChatMessageModel& message);

private:
    Remember remember_;
    std::optional<QString> question_;
};

// Replays a room's messages into a memory: sorted, then paired.
void replayExchanges(const QList<LlmChatMessageModel>& messages, const ExchangePairing::Remember& remember);

} // namespace vantorel::command
