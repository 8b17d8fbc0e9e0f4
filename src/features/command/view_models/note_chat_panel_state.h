#pragma once

#include "features/command/models/llm_chat_message_model.h"
#include "features/command/view_models/chat/chat_view_state.h"

#include <QJsonArray>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace vantorel::command {

class NoteChatPanelState;

// What the panel answers over: the open note with its linked notes and
// canvases, or the open PDF. The panel calls it at start-up, when it writes the
// context preamble into a fresh memory, and before each question.
class NoteChatPanelContext {
public:
    virtual ~NoteChatPanelContext() = default;
    // Loads the note or PDF the panel is attached to (before the chat model is made).
    virtual QCoro::Task<> loadCurrentContext(NoteChatPanelState& panel) = 0;
    // Writes the context preamble into `memory` as its first exchange.
    virtual QCoro::Task<> setBasicContext(NoteChatPanelState& panel, common::ai::ConversationMemory& memory) = 0;
    // Before a question in note context, after the live content was taken into
    // liveNoteDelta(): the linked items again and the preamble in `memory` renewed.
    virtual QCoro::Task<> refreshNoteContext(NoteChatPanelState& panel, common::ai::ConversationMemory& memory) = 0;
};

// The state of the chat panel beside an open note or PDF.
class NoteChatPanelState : public ChatViewState {
    Q_OBJECT
public:
    // The ids the notes screen hands over (either may be absent).
    NoteChatPanelState(state::ProviderContainer& container, std::optional<QString> noteId, std::optional<QString> pdfId,
                       std::shared_ptr<NoteChatPanelContext> context = nullptr, QObject* parent = nullptr);

    // Start-up after the current event: the context, then the chat model, the preamble and the rooms.
    void start();
    // The panel is shown, or closed: a closed panel stops following the answer.
    void setShown(bool shown) { shown_ = shown; }

    const std::optional<QString>& noteId() const { return noteId_; }
    const std::optional<QString>& attachedPdfId() const { return pdfId_; }
    ContextType contextType() const { return contextType_; }
    const std::optional<QVariantMap>& currentPdfInfo() const { return currentPdfInfo_; }
    const std::optional<QJsonArray>& liveNoteDelta() const { return liveNoteDelta_; }
    // Set by the panel's context.
    void setContextType(ContextType type) { contextType_ = type; }
    void setCurrentPdfInfo(std::optional<QVariantMap> info) { currentPdfInfo_ = std::move(info); }
    void setLiveNoteDelta(std::optional<QJsonArray> delta) { liveNoteDelta_ = std::move(delta); }

    // The pages the latest answer cites ("instant" citations, web answers), for the web content panel.
    const QList<common::ai::UrlInfo>& urlResults() const { return urlResults_; }

    // The key and chat model, a new memory with the context preamble, then the rooms.
    QCoro::Task<> initializeChat() override;

signals:
    void urlResultsChanged();

protected:
    QCoro::Task<> refreshContext() override;
    bool isPdfContext() const override { return contextType_ == ContextType::pdf && pdfId_.has_value(); }
    QString pdfId() const override { return pdfId_.value_or(QString()); }
    std::optional<QString> pdfFileName() const override;
    bool isShown() const override { return shown_; }
    void publishUrls(const common::ai::ChatResponse& urls) override;

private:
    std::optional<QString> noteId_;
    std::optional<QString> pdfId_;
    std::shared_ptr<NoteChatPanelContext> context_;
    ContextType contextType_ = ContextType::none;
    std::optional<QVariantMap> currentPdfInfo_;
    std::optional<QJsonArray> liveNoteDelta_;
    QList<common::ai::UrlInfo> urlResults_;
    bool shown_ = true;
};

} // namespace vantorel::command
