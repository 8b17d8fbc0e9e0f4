#pragma once

#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/command/models/llm_chat_message_model.h"
#include "features/command/models/llm_chat_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace vantorel::command {

class CommandRepository;

// The signed-in user's chat rooms. Empty after build; filled by loadChatRooms.
class LlmChatRoomViewModel : public state::AsyncNotifier<QList<LlmChatModel>> {
public:
    QCoro::Task<QList<LlmChatModel>> build() override;

    // Loading, then the rooms or the failure as the error state.
    QCoro::Task<> loadChatRooms(QString userId);
    QCoro::Task<QString> createChatRoom(QString userId, QString title);
    // Each changes the room, then reloads the signed-in user's rooms; without
    // a signed-in user the change is made and the reload throws.
    QCoro::Task<> updateChatRoomTitle(QString chatId, QString title);
    QCoro::Task<> updateChatRoomSaveStatus(QString chatId, bool isSave);
    QCoro::Task<> deleteChatRoom(QString chatId);

private:
    QCoro::Task<> reloadSignedInUser();
    std::shared_ptr<CommandRepository> repository_;
};

// Reads and writes messages; its state stays the empty list it is built with.
class LlmChatMeesageViewModel : public state::AsyncNotifier<QList<LlmChatMessageModel>> {
public:
    QCoro::Task<QList<LlmChatMessageModel>> build() override;

    QCoro::Task<> addMessage(LlmChatMessageModel message);
    QCoro::Task<QList<LlmChatMessageModel>> loadMessages(QString chatId, QString userId);

private:
    std::shared_ptr<CommandRepository> repository_;
};

extern const state::AsyncNotifierProvider<LlmChatRoomViewModel> llmChatRoomProvider;
extern const state::AsyncNotifierProvider<LlmChatMeesageViewModel> llmChatMessagesProvider;

} // namespace vantorel::command
