#pragma once

#include "common/ai_services/chat_model.h"
#include "common/ai_services/chat_response.h"
#include "common/ai_services/chat_service.h"
#include "common/ai_services/conversation_memory.h"
#include "common/services/snack_bar_host.h"
#include "features/command/models/llm_chat_message_model.h"
#include "features/command/services/chat_context_texts.h"
#include "features/command/view_models/chat/chat_controls_host.h"
#include "features/command/view_models/chat/chat_entry.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::command {

// What the two chat views share: the conversation shown, the room, the
// chosen model and search modes, the chat model and memory, the responding
// state, and the road a message takes (chat_road*.cpp). The command screen
// and the note chat panel derive from it; where they differ the road asks
// `screen()`.
//
// One message is answered at a time: a send while an answer is still coming
// (or while its room is being made) is refused and its text stays in the
// input. Each message keeps the room and the entry it was sent with, so a room
// chosen meanwhile neither receives its answer nor loses its own entries.
//
// Its controls (ChatControls) work on it through ChatControlsHost.
class ChatViewState : public QObject, public ChatControlsHost {
    Q_OBJECT
public:
    using Screen = chat_text::Screen;

    ChatViewState(state::ProviderContainer& container, Screen screen, QObject* parent = nullptr);
    ~ChatViewState() override;

    state::ProviderContainer& container() const { return container_; }
    Screen screen() const { return screen_; }

    const QList<ChatEntry>& conversation() const { return conversation_; }
    const std::optional<QString>& currentChatId() const { return currentChatId_; }
    const QString& selectedModel() const { return selectedModel_; }
    const common::ai::ChatService& chatService() const { return chatService_; }
    bool isWebSearchMode() const { return webSearch_; }
    bool isNoteSearchMode() const { return noteSearch_; }
    bool isSpaceSearchMode() const { return spaceSearch_; }
    const QStringList& selectedSpaceIds() const { return selectedSpaceIds_; }
    const std::shared_ptr<common::ai::ChatModel>& chat() const { return chat_; }
    const std::shared_ptr<common::ai::ConversationMemory>& memory() const { return memory_; }
    bool isResponseComplete() const { return responseComplete_; }
    const std::optional<common::ai::ProgressInfo>& currentProgress() const { return currentProgress_; }
    bool showProgress() const { return showProgress_; }
    // A message can be sent: no answer is coming and no room is being made.
    bool canSend() const { return !busy_; }
    // The scope switch ("전체" when true) and the web-content banner / panel.
    bool isPublic() const { return isPublic_; }
    bool showWebContentPanel() const { return showWebContentPanel_; }

    // The search modes. Note and space search are refused while the model is
    // "instant"; space search is on only with at least one space.
    void setWebSearchMode(bool on);
    void setNoteSearchMode(bool on);
    void setSpaceSearch(const QStringList& spaceIds);
    // Another model: the chat model and memory are made again (not awaited).
    void setSelectedModel(const QString& label);
    // Another room (or none, for a new chat) with the entries to show.
    void showRoom(std::optional<QString> chatId, QList<ChatEntry> entries);

    // Sends a message down the road: completes when the answer has been shown,
    // stored and the room titled, or the road failed (shown in the answer entry).
    QCoro::Task<> onSubmitted(QString text);

    // Start-up of the chat model and memory (chat rooms, preamble: each view's own order).
    virtual QCoro::Task<> initializeChat() = 0;

    // What the controls read and write (chat_view_state_controls.cpp).
    ChatControlsFields controlsFields() const override;
    void applyControlsFields(const ChatControlsFields& fields) override;
    QCoro::Task<> reinitializeChat() override;
    std::optional<QString> controlsUserId() const override { return signedInUserId(); }
    std::optional<QString> controlsRoomId() const override { return currentChatId_; }
    QCoro::Task<QList<LlmChatMessageModel>> loadRoomMessages(QString chatId, QString userId) override;
    void resetMemoryForReplay() override;
    void rememberExchange(const QString& question, const QString& answer) override;
    // "New Chat": no room, no entries, every mode off and no spaces, the memory
    // only the view's context, then "새로운 채팅이 시작되었습니다." for a second.
    QCoro::Task<> startNewChat() override;
    // A stored room: its messages appear one by one (with their cited pages
    // and the notes they used, read again), the memory the view's context and
    // the room's exchanges. When a message or a note cannot be read the
    // reopening stops there: what was replayed stays and a red snack bar says why.
    QCoro::Task<> reopenRoom(QString chatId) override;

signals:
    // Anything the views show changed.
    void changed();
    // The message list should follow its end (see ChatAutoScroll).
    void scrollToBottomRequested(bool animated, bool force);
    // The message input shows `text` and takes the focus.
    void inputReplaced(const QString& text);
    void snackBarRequested(const QString& message, int milliseconds);
    void coloredSnackBarRequested(const QString& message, int milliseconds, common::SnackBarColor color);

protected:
    struct Run;
    // How a road with a guard of its own shows its failure: the start of the
    // log line, the answer's text before the description, whether the command
    // screen also shows "Error: …" in a snack bar, whether the list follows.
    struct RoadFailure {
        const char* log;
        QString answerPrefix;
        bool commandSnackBar = false;
        bool scroll = true;
    };
    using Road = QCoro::Task<std::optional<LlmChatMessageModel>> (ChatViewState::*)(std::shared_ptr<Run>);

    // The panel's hooks; the command screen has none of them.
    // Before the context of a question (failures are ignored).
    virtual QCoro::Task<> refreshContext() { co_return; }
    // Attached to a PDF: the answers draw on its passages.
    virtual bool isPdfContext() const { return false; }
    // The attached PDF's passages most like the question (failures reach the road).
    virtual QCoro::Task<QList<QJsonObject>> searchPdfPassages(QString question)
    {
        (void)question;
        co_return QList<QJsonObject>{};
    }
    virtual std::optional<QString> pdfFileName() const { return std::nullopt; }
    // Whether the view still shows: once not, the answer stops streaming in.
    virtual bool isShown() const { return true; }
    // The addresses an answer cites, for the web content panel.
    virtual void publishUrls(const common::ai::ChatResponse& urls) { (void)urls; }
    // The command screen keeps the latest addresses and note item.
    virtual void keepUrlData(const common::ai::ChatResponse& urls) { (void)urls; }
    virtual void keepNoteData(const notes::ChatResponseWithNotes& item) { (void)item; }

    // The view's context written into a fresh memory (the panel's preamble; nothing by default).
    virtual void seedMemoryContext(common::ai::ConversationMemory& memory) { (void)memory; }
    // The command screen's own flags of ChatControlsFields (space files panel,
    // reference drawers): read into / written from the fields; nothing by default.
    virtual void readScreenFlags(ChatControlsFields& fields) const { (void)fields; }
    virtual void writeScreenFlags(const ChatControlsFields& fields) { (void)fields; }
    // Right after a reopened room became current, before its messages load.
    virtual void roomReopening(const QString& chatId) { (void)chatId; }
    // A snack bar of a colour (a failed room reopening is red).
    void snackBar(const QString& message, int milliseconds, common::SnackBarColor color);

    // For the views' start-up.
    void setChat(std::shared_ptr<common::ai::ChatModel> chat, QString failure = {});
    void setMemory(std::shared_ptr<common::ai::ConversationMemory> memory) { memory_ = std::move(memory); }
    // The signed-in user's id; nothing without one.
    std::optional<QString> signedInUserId() const;
    // Whether the user's profile has loaded, waiting while it loads.
    QCoro::Task<bool> awaitProfile(QString userId);
    bool hasProfile(const QString& userId) const;
    // Makes the key and chat model of the chosen label into chat(); a failure is kept for the road.
    QCoro::Task<> createChat();
    void snackBar(const QString& message, int milliseconds = 4000);

    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);

private:
    // The road (chat_road.cpp).
    QCoro::Task<bool> ensureRoom(QString userId, QString text);
    QCoro::Task<> sendInRoom(QString text, QString userId);
    QCoro::Task<> storeAndTitle(std::shared_ptr<Run> run, LlmChatMessageModel question, LlmChatMessageModel answer);
    QCoro::Task<std::optional<LlmChatMessageModel>> answer(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<LlmChatMessageModel>> roadWeb(std::shared_ptr<Run> run, QString noteContext, QString spaceContext);
    QCoro::Task<std::optional<LlmChatMessageModel>> roadNotes(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<LlmChatMessageModel>> roadNotesWithSpaces(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<LlmChatMessageModel>> notesWithSpacesAnswer(std::shared_ptr<Run> run);
    // The note-retrieval answer, with the space results in each entry when given.
    QCoro::Task<std::optional<LlmChatMessageModel>> noteAnswer(std::shared_ptr<Run> run, QString additional, QVariant spaceData);
    // `road`, its failure shown in the answer entry (the road then gives no record).
    QCoro::Task<std::optional<LlmChatMessageModel>> guarded(Road road, std::shared_ptr<Run> run, RoadFailure onFailure);
    QCoro::Task<QString> webNoteContext(std::shared_ptr<Run> run, QString web);
    QCoro::Task<QString> webSpaceContext(std::shared_ptr<Run> run, QString web);
    QCoro::Task<> store(LlmChatMessageModel question, LlmChatMessageModel answer);
    // The roads answered here (chat_road_answers.cpp).
    QCoro::Task<std::optional<LlmChatMessageModel>> roadSpaces(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<LlmChatMessageModel>> roadPdf(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<LlmChatMessageModel>> spaceResearch(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<LlmChatMessageModel>> pdfAnalysis(std::shared_ptr<Run> run);
    QCoro::Task<std::optional<LlmChatMessageModel>> roadGeneral(std::shared_ptr<Run> run);
    // Streams the chat model over `prompt`, `onAnswer` after every piece; the whole answer.
    QCoro::Task<QString> streamChat(common::ai::Prompt prompt,
                                    const std::function<void(const QString&)>& onAnswer);

    // Shared steps.
    QCoro::Task<QList<QVariantMap>> spaceResults(std::shared_ptr<Run> run);
    QCoro::Task<std::pair<QList<QJsonObject>, QString>> pdfContext(std::shared_ptr<Run> run);
    // The panel's PDF passages as a prompt ("" on the command screen), then the profile check and the space results.
    QCoro::Task<std::pair<QString, QList<QVariantMap>>> pdfPromptAndSpaceResults(std::shared_ptr<Run> run);
    QCoro::Task<Secret> modelKey();
    void requireProfile(const Run& run) const;
    const std::shared_ptr<common::ai::ChatModel>& requireChat() const;
    const std::shared_ptr<common::ai::ConversationMemory>& requireMemory() const;
    QString webBlockFor(const QString& question) const;
    LlmChatMessageModel answerRecord(const Run& run, const QString& content) const;

    // The run's entry: replaced, or its "AI" set; shown while its room is.
    void replaceEntry(Run& run, ChatEntry entry, bool scroll = true);
    void setEntryText(Run& run, const QString& text, bool scroll = true);
    void endResponding(bool clearProgress);
    void setProgress(std::optional<common::ai::ProgressInfo> progress, bool show);

    state::ProviderContainer& container_;
    Screen screen_;
    QList<ChatEntry> conversation_;
    quint64 conversationGeneration_ = 0; // counts the rooms shown
    std::optional<QString> currentChatId_;
    QString selectedModel_;
    common::ai::ChatService chatService_;
    bool webSearch_ = false;
    bool noteSearch_ = false;
    bool spaceSearch_ = false;
    QStringList selectedSpaceIds_;
    std::shared_ptr<common::ai::ChatModel> chat_;
    QString chatFailure_; // why there is no chat model
    std::shared_ptr<common::ai::ConversationMemory> memory_;
    bool responseComplete_ = true;
    bool busy_ = false;
    std::optional<common::ai::ProgressInfo> currentProgress_;
    bool showProgress_ = false;
    bool isPublic_ = true;
    bool showWebContentPanel_ = false;
};

} // namespace vantorel::command
