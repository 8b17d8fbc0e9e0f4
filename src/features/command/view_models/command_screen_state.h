#pragma once

#include "features/command/models/llm_chat_model.h"
#include "features/command/view_models/chat/chat_view_state.h"

#include <QList>
#include <optional>

namespace vantorel::command {

// The state of the command screen ("/command"): the chat over notes, spaces
// and the web, with its mind-map page and its room list.
class CommandScreenState : public ChatViewState {
    Q_OBJECT
public:
    explicit CommandScreenState(state::ProviderContainer& container, QObject* parent = nullptr);

    // Start-up: reads the mind-map page and, after the current event, checks
    // the user and profile, makes the chat model and memory and the room keys.
    void start();

    bool isInitialized() const { return initialized_; }
    const std::optional<QString>& markmapHtmlContent() const { return markmapHtml_; }
    // One key per chat room of the room list, in its order.
    const QList<quint64>& listItemKeys() const { return listItemKeys_; }
    const std::optional<common::ai::ChatResponse>& currentUrlData() const { return currentUrlData_; }
    const std::optional<notes::ChatResponseWithNotes>& currentNoteData() const { return currentNoteData_; }

    // Rooms, then the key and chat model, then a new memory refilled from the conversation shown.
    QCoro::Task<> initializeChat() override;
    // Shows the stored messages of a room.
    QCoro::Task<> onChatRoomSelected(LlmChatModel room);

    // The mind-map page of the assets, read once for the process; nothing when it cannot be read.
    static std::optional<QString> loadMarkmapHtmlContent();

signals:
    // The message input takes the focus.
    void inputFocusRequested();

protected:
    void keepUrlData(const common::ai::ChatResponse& urls) override { currentUrlData_ = urls; }
    void keepNoteData(const notes::ChatResponseWithNotes& item) override { currentNoteData_ = item; }

private:
    QCoro::Task<> asyncInit();
    QCoro::Task<> startChat();
    void initializeListItemKeys();

    bool initialized_ = false;
    std::optional<QString> markmapHtml_;
    QList<quint64> listItemKeys_;
    quint64 nextKey_ = 1;
    std::optional<common::ai::ChatResponse> currentUrlData_;
    std::optional<notes::ChatResponseWithNotes> currentNoteData_;
};

} // namespace vantorel::command
