#pragma once

#include "common/ai_services/chat_model.h"
#include "common/ai_services/chat_response.h"
#include "common/ai_services/chat_service.h"
#include "common/ai_services/conversation_memory.h"
#include "common/services/snack_bar_host.h"
#include "features/automation/view_models/assistant/code_actions.h"
#include "features/command/models/llm_chat_message_model.h"
#include "features/command/view_models/chat/chat_controls_host.h"
#include "features/command/view_models/chat/chat_entry.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::automation::assistant {

class DrawerEditor;

// A run the assistant asked for, waiting for the user: a cell or loose code
// to run, or packages to install. Nothing runs until the user presses its
// button; a skipped or unpressed run never runs.
struct PendingRun {
    enum class Status { waiting, running, done, skipped };

    ActionKind kind = ActionKind::ExecuteCell; // ExecuteCell or ExecuteCode
    qint64 cellIndex = -1;
    QString code;         // the loose code (ExecuteCode)
    QStringList packages; // a package install: the names it installs
    Status status = Status::waiting;

    bool isInstall() const { return !packages.isEmpty(); }
};

// The state of the assistant drawer beside the cell editor: one conversation
// in one chat room, answered along the web, note, space or general road; the
// general road tells the model the cells' live state and carries out the
// action blocks of its answer on the editor. Runs of cells, whoever starts
// them, are announced as system lines. It lives as long as the drawer shows.
//
// One answer at a time: while an answer streams or its blocks are handled a
// send does nothing (the view keeps its send button inactive).
class EnhancedChatDrawerState : public QObject, public command::ChatControlsHost {
    Q_OBJECT
public:
    // The conversation's keys beyond "Human" and "AI": a system line, and the id of its pending run.
    static inline const QString systemKey = QStringLiteral("System");
    static inline const QString pendingKey = QStringLiteral("pendingRun");
    static inline const QString roomTitle = QStringLiteral("Python Code Assistant");
    static inline const QString failedAnswer = QStringLiteral("Sorry, an error occurred. Please try again.");

    EnhancedChatDrawerState(state::ProviderContainer& container, DrawerEditor& editor, QObject* parent = nullptr);
    ~EnhancedChatDrawerState() override;

    state::ProviderContainer& container() const { return container_; }

    const QList<command::ChatEntry>& messages() const { return messages_; }
    const std::optional<QString>& currentChatRoomId() const { return currentChatRoomId_; }
    const QString& selectedModel() const { return selectedModel_; }
    bool isInitialized() const { return isInitialized_; }
    // Why the last start failed; nothing once a start has succeeded.
    const std::optional<QString>& initializationError() const { return initializationError_; }
    bool hasChatRoom() const { return hasChatRoom_; }
    bool isProcessingCodeActions() const { return isProcessingCodeActions_; }
    bool isWebSearchMode() const { return isWebSearchMode_; }
    bool isNoteSearchMode() const { return isNoteSearchMode_; }
    bool isSpaceSearchMode() const { return isSpaceSearchMode_; }
    bool isPublic() const { return isPublic_; }
    const QStringList& selectedSpaceIds() const { return selectedSpaceIds_; }
    bool isResponseComplete() const { return isResponseComplete_; }
    const std::optional<common::ai::ProgressInfo>& currentProgress() const { return currentProgress_; }
    bool showProgress() const { return showProgress_; }
    bool isGeneratingMindMap() const { return isGeneratingMindMap_; }
    const std::shared_ptr<common::ai::ChatModel>& chat() const { return chat_; }
    const std::shared_ptr<common::ai::ConversationMemory>& memory() const { return memory_; }
    const common::ai::ChatService& chatService() const { return chatService_; }
    // An answer is on its way (streaming, its blocks handled, or being stored).
    bool isAnswering() const { return isAnswering_; }
    bool canSend() const { return !isAnswering_ && !isProcessingCodeActions_; }
    const PendingRun* pendingRun(int id) const;
    // The text of an entry as the list shows it: "Human", else "System", else "AI".
    static QString entryText(const command::ChatEntry& entry);

    // The drawer's start: the user, the profile, the chat model and memory, the rooms.
    QCoro::Task<> initializeChat();
    // One question down its road.
    QCoro::Task<> onSubmitted(QString text);

    // A run of the editor ended (cell index, or -1 for loose code).
    void onExecutionResult(int cellIndex, const std::optional<QString>& error);
    void addSystemMessage(const QString& text);
    // The buttons of a pending run.
    QCoro::Task<> runPending(int id);
    void skipPending(int id);

    // Mind-map Markdown of an answer; nothing after a failure, which is shown in a red snack bar.
    QCoro::Task<std::optional<QString>> generateMindMap(QString text);

    // The controls' host.
    command::ChatControlsFields controlsFields() const override;
    void applyControlsFields(const command::ChatControlsFields& fields) override;
    QCoro::Task<> reinitializeChat() override;
    std::optional<QString> controlsUserId() const override;
    std::optional<QString> controlsRoomId() const override { return currentChatRoomId_; }
    QCoro::Task<QList<command::LlmChatMessageModel>> loadRoomMessages(QString chatId, QString userId) override;
    void resetMemoryForReplay() override;
    void rememberExchange(const QString& question, const QString& answer) override;
    QCoro::Task<> startNewChat() override;
    QCoro::Task<> reopenRoom(QString chatId) override;

signals:
    void changed();
    // The message list should follow its end.
    void scrollToBottomRequested(bool animated, bool force);
    void snackBarRequested(const QString& message, int milliseconds, common::SnackBarColor color);

private:
    // What a road gives back: the answer, its record, and what the question then stores.
    struct RoadResult {
        QString answer;
        command::LlmChatMessageModel record;
        bool storesMessages = true;
        bool remembers = true;
        bool ended = true; // the question ended early (disposed, a web error event): nothing more happens
    };

    struct Question {
        QString text;
        QString userId;
        QString chatId;
        quint64 conversation = 0;
        qsizetype answerIndex = 0;
    };
    // What a road that reached its end gives: the answer and its record.
    static RoadResult answered(const Question& question, const QString& answer);

    QCoro::Task<> startChat(QString userId, QString label, quint64 attempt);
    QCoro::Task<bool> createChatRoomIfNeeded(QString userId);
    QCoro::Task<> updateChatRoomTitle(QString title);
    // The road, then storing, memory and title; a failure shows in the answer.
    QCoro::Task<> answerQuestion(Question question);
    QCoro::Task<> answerAndStore(Question question);
    // The roads (drawer_roads.cpp).
    QCoro::Task<RoadResult> roadWeb(Question question);
    QCoro::Task<RoadResult> roadNote(Question question);
    QCoro::Task<RoadResult> roadSpace(Question question);
    QCoro::Task<RoadResult> roadGeneral(Question question);
    QCoro::Task<Secret> modelKey();
    void requireProfile(const QString& userId) const;
    const std::shared_ptr<common::ai::ChatModel>& requireChat() const;
    // Streams `prompt` through the chat model; `onAnswer` gets the answer so far after every piece.
    QCoro::Task<QString> streamChat(common::ai::Prompt prompt, std::function<void(const QString&)> onAnswer);
    void setAnswerEntry(const Question& question, command::ChatEntry entry);
    void completeAnswer(bool clearProgress);

    // The action blocks of an answer (drawer_code_actions.cpp).
    QCoro::Task<> processCodeActions(QString answer);
    QCoro::Task<> carryOut(CodeAction action);
    void addPendingRun(PendingRun run);

    state::ProviderContainer& container_;
    DrawerEditor& editor_;
    std::shared_ptr<bool> life_ = std::make_shared<bool>(true);

    QList<command::ChatEntry> messages_;
    std::shared_ptr<common::ai::ChatModel> chat_;
    QString chatLabel_;   // the label chat_ was made for
    QString chatFailure_; // why there is no chat model
    std::shared_ptr<common::ai::ConversationMemory> memory_;
    std::optional<QString> currentChatRoomId_;
    QString selectedModel_;
    bool isInitialized_ = false;
    std::optional<QString> initializationError_;
    quint64 initializations_ = 0; // only the latest start writes its results
    bool hasChatRoom_ = false;
    bool isProcessingCodeActions_ = false;
    bool isWebSearchMode_ = false;
    bool isNoteSearchMode_ = false;
    bool isSpaceSearchMode_ = false;
    bool isPublic_ = true;
    QStringList selectedSpaceIds_;
    common::ai::ChatService chatService_;
    bool isResponseComplete_ = true;
    std::optional<common::ai::ProgressInfo> currentProgress_;
    bool showProgress_ = false;
    bool isGeneratingMindMap_ = false;
    bool isAnswering_ = false;
    quint64 conversation_ = 0; // counts the conversations shown: a new chat or a reopened room starts another
    QHash<int, PendingRun> pendingRuns_;
    int nextPendingId_ = 1;
};

} // namespace vantorel::automation::assistant
