/*
 * Turns a room's stored messages back into question and answer pairs by sorting them by time and
 * feeding them one at a time to a pairing that holds at most one open question.
 */
#include "features/command/view_models/chat/chat_room_replay.h"

#include "features/command/view_models/chat/chat_entry.h"

#include <algorithm>

namespace vantorel::command {

QList<LlmChatMessageModel> oldestFirst(QList<LlmChatMessageModel> messages, const QDateTime& now)
{
    std::stable_sort(messages.begin(), messages.end(), [&](const LlmChatMessageModel& a, const LlmChatMessageModel& b) {
        // Messages with equal times keep their stored order because the sort is stable.
        return a.createdAt.value_or(now) < b.createdAt.value_or(now);
    });
    return messages;
}

void ExchangePairing::feed(const LlmChatMessageModel& message)
{
    if (message.role == ChatEntry::human) {
        question_ = message.content;
    } else if (message.role == ChatEntry::ai && question_) {
        const QString question = *question_;
        // Cleared before the callback, so questions Q1, Q2 followed by answers A1, A2 yield only
        // Q2 with A1.
        question_.reset();
        if (remember_)
            remember_(question, message.content);
    }
}

void replayExchanges(const QList<LlmChatMessageModel>& messages, const ExchangePairing::Remember& remember)
{
    ExchangePairing pairing(remember);
    for (const LlmChatMessageModel& message : oldestFirst(messages))
        pairing.feed(message);
}

} // namespace vantorel::command
