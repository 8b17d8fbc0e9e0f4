#pragma once

#include "features/command/models/llm_chat_message_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vantorel::command {

// The part of a chat view's state that its controls read and write. A copy is
// read, changed and written back in one go (one state update); the view keeps
// the fields themselves.
struct ChatControlsFields {
    QString selectedModel;
    bool isWebSearchMode = false;
    bool isNoteSearchMode = false;
    bool isSpaceSearchMode = false;
    QStringList selectedSpaceIds;
    bool isPublic = true;
    // The web-content banner (panel) or the web content panel (command screen) is offered.
    bool showWebContentPanel = false;
    // The command screen's own: the space files panel and the two reference drawers.
    bool showSpaceFilesPanel = false;
    bool showUrlReferences = false;
    bool showNoteReferences = false;

    bool operator==(const ChatControlsFields&) const = default;
};

// What a chat view offers its controls (ChatControls). The command screen and
// the note chat panel implement it in ChatViewState; the assistant drawer's
// state implements it too.
class ChatControlsHost {
public:
    virtual ~ChatControlsHost() = default;

    virtual ChatControlsFields controlsFields() const = 0;
    // Writes the fields in one state update. No refusal happens here: the
    // controls have decided.
    virtual void applyControlsFields(const ChatControlsFields& fields) = 0;
    // After a model change: the chat model for the new label and a new memory
    // (the view's own start-up of its chat).
    virtual QCoro::Task<> reinitializeChat() = 0;

    // The memory rebuild over a mode switch: who is signed in, the open room,
    // its stored messages (a failure reaches the caller), and the memory.
    virtual std::optional<QString> controlsUserId() const = 0;
    virtual std::optional<QString> controlsRoomId() const = 0;
    virtual QCoro::Task<QList<LlmChatMessageModel>> loadRoomMessages(QString chatId, QString userId) = 0;
    // Empties the memory and writes the view's context into it (the panel's
    // preamble; nothing on the command screen and in the drawer).
    virtual void resetMemoryForReplay() = 0;
    virtual void rememberExchange(const QString& question, const QString& answer) = 0;

    // Empties the web pages chosen as references (the command screen, when space mode ends).
    virtual void clearChosenWebPages() {}

    // "New Chat" and reopening a stored room, each view's own way.
    virtual QCoro::Task<> startNewChat() = 0;
    virtual QCoro::Task<> reopenRoom(QString chatId) = 0;
};

} // namespace vantorel::command
