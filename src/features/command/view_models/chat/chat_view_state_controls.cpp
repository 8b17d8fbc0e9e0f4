/*
 * Moves the chat controls' settings in and out of the view as one set of fields, and rebuilds
 * conversation and memory for a new chat or a stored room. Reopening runs in a fixed order: the
 * room is shown empty, its messages are loaded and sorted, the memory is reset, then each message
 * becomes an entry and is fed to the pairing that fills the memory. After each wait, reopening
 * checks `life_` and `conversationGeneration_`, so a late result cannot land in another room.
 */
#include "features/command/view_models/chat/chat_view_state.h"

#include "common/ai_services/chat_initialization_service.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/chat/chat_room_replay.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/notes/models/note_reference.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"

#include <vector>

namespace vantorel::command {

namespace {

constexpr int failureSnackBarMs = 4000;

// The notes a stored answer lists, read again by id: all requests are made
// at once and awaited in order; the first failure reaches the caller once
// every request has ended.
QCoro::Task<QList<notes::NoteReference>> readListedNotes(std::shared_ptr<notes::NoteRepository> repository, QJsonArray listed)
{
    // Tasks start when called, so filling this vector sends the requests; the loop below only
    // collects the results.
    std::vector<QCoro::Task<notes::NoteModel>> reads;
    reads.reserve(static_cast<std::size_t>(listed.size()));
    for (const QJsonValue& item : listed) {
        const QString id = item.toObject().value(QStringLiteral("id")).toString();
        reads.push_back(repository->getNote(id));
    }
    QList<notes::NoteReference> out;
    std::exception_ptr failure;
    // The loop goes on after a failure so that no request is left running. With three notes and
    // the second failing, the third is still awaited, its result dropped, and the second's
    // exception rethrown.
    for (auto& read : reads) {
        try {
            const notes::NoteModel note = co_await std::move(read);
            if (!failure)
                out.append(notes::NoteReference::fromNoteModel(note));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return out;
}

} // namespace

ChatControlsFields ChatViewState::controlsFields() const
{
    ChatControlsFields fields;
    fields.selectedModel = selectedModel_;
    fields.isWebSearchMode = webSearch_;
    fields.isNoteSearchMode = noteSearch_;
    fields.isSpaceSearchMode = spaceSearch_;
    fields.selectedSpaceIds = selectedSpaceIds_;
    fields.isPublic = isPublic_;
    fields.showWebContentPanel = showWebContentPanel_;
    readScreenFlags(fields);
    return fields;
}

// Writes the members directly, not through the setters: a new `selectedModel_` makes no chat model
// here, that takes `reinitializeChat()`.
void ChatViewState::applyControlsFields(const ChatControlsFields& fields)
{
    selectedModel_ = fields.selectedModel;
    webSearch_ = fields.isWebSearchMode;
    noteSearch_ = fields.isNoteSearchMode;
    spaceSearch_ = fields.isSpaceSearchMode;
    selectedSpaceIds_ = fields.selectedSpaceIds;
    isPublic_ = fields.isPublic;
    showWebContentPanel_ = fields.showWebContentPanel;
    // Before `changed()`, so listeners see the shared fields and the screen's own flags from the
    // same set.
    writeScreenFlags(fields);
    emit changed();
}

QCoro::Task<> ChatViewState::reinitializeChat()
{
    // The view may be destroyed during the wait; this copy keeps the flag readable afterwards.
    const auto life = life_;
    std::exception_ptr failure;
    try {
        co_await initializeChat();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The model the user just chose cannot answer (its key is missing, say): tell the user, not only the log.
    if (*life)
        snackBar(QStringLiteral("Error: ") + messageOf(failure), failureSnackBarMs, common::SnackBarColor::red);
    // Rethrown even when the view is gone, so the awaiting caller learns of the failure either
    // way.
    std::rethrow_exception(failure);
}

QCoro::Task<QList<LlmChatMessageModel>> ChatViewState::loadRoomMessages(QString chatId, QString userId)
{
    co_return co_await container_.notifier(llmChatMessagesProvider).loadMessages(std::move(chatId), std::move(userId));
}

void ChatViewState::resetMemoryForReplay()
{
    // Emptied in place, so whoever shares the pointer from `memory()` sees the cleared memory too.
    if (memory_)
        *memory_ = common::ai::ConversationMemory();
    else
        memory_ = common::ai::ChatInitializationService::initializeMemory();
    seedMemoryContext(*memory_);
}

void ChatViewState::rememberExchange(const QString& question, const QString& answer)
{
    if (!memory_)
        memory_ = common::ai::ChatInitializationService::initializeMemory();
    memory_->saveContext({{QStringLiteral("input"), question}}, {{QStringLiteral("output"), answer}});
}

QCoro::Task<> ChatViewState::startNewChat()
{
    showRoom(std::nullopt, {});
    // Starts from the current fields so that the model, the scope switch and the web panel survive
    // the reset.
    ChatControlsFields fields = controlsFields();
    fields.isWebSearchMode = false;
    fields.isNoteSearchMode = false;
    fields.isSpaceSearchMode = false;
    fields.selectedSpaceIds.clear();
    applyControlsFields(fields);
    resetMemoryForReplay();
    snackBar(QStringLiteral("새로운 채팅이 시작되었습니다."), 1000);
    // Nothing above waits, so the whole reset is done by the time the call returns.
    co_return;
}

QCoro::Task<> ChatViewState::reopenRoom(QString chatId)
{
    const auto life = life_;
    const std::optional<QString> userId = signedInUserId();
    if (!userId)
        co_return;
    showRoom(chatId, {});
    roomReopening(chatId);
    // Read after `showRoom()`, which moves the count on: say from 4 to 5, and 5 is kept. Choosing
    // another room makes it 6 and this replay stops. Read earlier, the value would be stale at
    // once.
    const quint64 generation = conversationGeneration_;
    // Whether this room is still the one shown (another may have been chosen meanwhile).
    const auto stillShown = [this, life, generation] { return *life && conversationGeneration_ == generation; };

    QList<LlmChatMessageModel> messages;
    std::exception_ptr failure;
    try {
        messages = co_await loadRoomMessages(chatId, *userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before the failure is reported, so a room already left raises no snack bar.
    if (!stillShown())
        co_return;
    if (failure) {
        vlog::warn("채팅방 메시지 로드 실패: ", errorText(failure));
        snackBar(QStringLiteral("대화를 불러오지 못했습니다: ") + errorText(failure), failureSnackBarMs, common::SnackBarColor::red);
        co_return;
    }
    messages = oldestFirst(std::move(messages));
    // Only after a successful load, so a failed one does not clear the memory here; and before the
    // loop, which adds the exchanges.
    resetMemoryForReplay();
    ExchangePairing pairing([this](const QString& question, const QString& answer) { rememberExchange(question, answer); });
    const auto repository = container_.read(notes::noteRepository);
    for (const LlmChatMessageModel& message : messages) {
        ChatEntry entry = ChatEntry::ofStoredMessage(message);
        if (message.role == ChatEntry::ai && message.referencedNotes) {
            QList<notes::NoteReference> notes;
            try {
                notes = co_await readListedNotes(repository, *message.referencedNotes);
            } catch (...) {
                failure = std::current_exception();
            }
            // Reading the notes was another wait, so the room may have changed again.
            if (!stillShown())
                co_return;
            if (failure) {
                // What was replayed stays; the rest of the room is not shown.
                vlog::warn("참조 노트 로드 실패: ", errorText(failure));
                snackBar(QStringLiteral("대화를 모두 불러오지 못했습니다: ") + errorText(failure), failureSnackBarMs,
                         common::SnackBarColor::red);
                co_return;
            }
            entry.set(ChatEntry::noteData, QVariant::fromValue(notes::ChatResponseWithNotes{message.content, notes}));
        }
        // Appended directly, not through `showRoom()`, which would count as another room and end
        // this replay.
        conversation_.append(entry);
        emit changed();
        emit scrollToBottomRequested(false, true);
        // Fed only once the entry is shown, so a replay that stops early leaves no unshown message
        // in the memory.
        pairing.feed(message);
    }
}

void ChatViewState::snackBar(const QString& message, int milliseconds, common::SnackBarColor color)
{
    if (isShown())
        emit coloredSnackBarRequested(message, milliseconds, color);
}

} // namespace vantorel::command
