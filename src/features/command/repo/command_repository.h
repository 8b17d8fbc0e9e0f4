#pragma once

#include "core/state/value_providers.h"
#include "features/command/models/llm_chat_message_model.h"
#include "features/command/models/llm_chat_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::command {

// The assistant's chat rooms and their messages. Failures of the backend
// pass to the caller; the backend's row rules keep both tables to their owner.
class CommandRepository {
public:
    explicit CommandRepository(backend::BackendClient& client);

    // The user's rooms, newest first.
    QCoro::Task<QList<LlmChatModel>> fetchChatRooms(QString userId);
    // A new room created now and not saved; its id.
    QCoro::Task<QString> createChatRoom(QString userId, QString title);
    QCoro::Task<> updateChatRoomTitle(QString chatId, QString title);
    QCoro::Task<> updateChatRoomSaveStatus(QString chatId, bool isSave);
    // The room and, in the same statement, its messages.
    QCoro::Task<> deleteChatRoom(QString chatId);
    QCoro::Task<> saveMessage(LlmChatMessageModel message);
    // The room's messages of that user, oldest first.
    QCoro::Task<QList<LlmChatMessageModel>> fetchMessages(QString chatId, QString userId);

private:
    backend::BackendClient& client_;
};

extern const state::Provider<std::shared_ptr<CommandRepository>> commandRepoProvider;

} // namespace vantorel::command
