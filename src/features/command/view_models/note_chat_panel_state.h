#pragma once

#include "features/command/models/llm_chat_message_model.h"
#include "features/command/view_models/chat/chat_view_state.h"
#include "features/command/view_models/note_chat_panel_context.h"
#include "features/command/view_models/web_content_panel_state.h"

#include <QJsonArray>
#include <QList>
#include <memory>
#include <optional>

namespace vantorel::command {

// The state of the chat panel beside an open note or PDF. It answers over its
// context (NoteChatPanelContext): loaded after the first frame, written as the
// preamble into every fresh memory, renewed before each question in note
// context and reloaded when the notes screen hands over other ids.
class NoteChatPanelState : public ChatViewState {
    Q_OBJECT
public:
    // The ids the notes screen hands over (either may be absent).
    NoteChatPanelState(state::ProviderContainer& container, std::optional<QString> noteId, std::optional<QString> pdfId,
                       QObject* parent = nullptr);

    // Start-up after the current event: the context, then the chat model, the preamble and the rooms.
    void start();
    // The panel is shown, or closed: a closed panel stops following the answer.
    void setShown(bool shown) { shown_ = shown; }
    // The notes screen's new ids: the context follows when they name another note or PDF.
    void setInputs(std::optional<QString> noteId, std::optional<QString> pdfId);

    const NoteChatPanelContext& context() const { return *context_; }
    const std::optional<QString>& noteId() const { return context_->inputs().noteId; }
    const std::optional<QString>& attachedPdfId() const { return context_->inputs().pdfId; }
    ContextType contextType() const { return context_->contextType(); }
    const std::optional<pdfviewer::PdfDocumentRow>& currentPdfInfo() const { return context_->currentPdfInfo(); }
    const std::optional<QJsonArray>& liveNoteDelta() const { return context_->liveNoteDelta(); }

    // The pages the latest answer cites ("instant" citations), for the web content panel.
    const QList<common::ai::UrlInfo>& urlResults() const { return urlResults_; }
    // The web content panel over this one takes every new list of cited pages.
    void attachWebContentPanel(WebContentPanelState& panel);

    // The key and chat model, a new memory with the context preamble, then the rooms.
    QCoro::Task<> initializeChat() override;
    // A stored room (ChatViewState::reopenRoom): its messages shown, the memory
    // the preamble and the room's exchanges.
    QCoro::Task<> selectExistingChatRoom(QString chatId) { return reopenRoom(std::move(chatId)); }
    // Before a search mode changes with a room open: the memory the preamble
    // and the room's stored exchanges again; the entries shown stay. A failed
    // load reaches the caller (the mode then stays) and leaves the memory as it was.
    QCoro::Task<> preserveMemoryOnModeSwitch();

signals:
    void urlResultsChanged();

protected:
    QCoro::Task<> refreshContext() override;
    bool isPdfContext() const override { return context_->isPdfContext(); }
    QCoro::Task<QList<QJsonObject>> searchPdfPassages(QString question) override;
    std::optional<QString> pdfFileName() const override;
    bool isShown() const override { return shown_; }
    void publishUrls(const common::ai::ChatResponse& urls) override;
    void seedMemoryContext(common::ai::ConversationMemory& memory) override;

private:

    std::unique_ptr<NoteChatPanelContext> context_;
    QList<common::ai::UrlInfo> urlResults_;
    bool shown_ = true;
};

} // namespace vantorel::command
