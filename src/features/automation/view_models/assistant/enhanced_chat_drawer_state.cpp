/*
 * Takes a question from the input to a stored answer: onSubmitted adds the entries and secures a
 * room, answerAndStore picks the road and then stores, remembers and names, and answerQuestion
 * turns an exception into a fixed reply. It also starts the chat model and memory, and empties or
 * refills the conversation. Coroutines that go on after a suspension hold a copy of `life_`, which
 * the destructor sets to false, and test it before touching members. Two counters mark overtaken
 * work: `initializations_` for starts, `conversation_` for answers and reloads.
 */
#include "features/automation/view_models/assistant/enhanced_chat_drawer_state.h"

#include "common/ai_services/chat_initialization_service.h"
#include "common/ai_services/llm_model_service.h"
#include "common/ai_services/service_addresses.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "common/services/signed_in_user.h"
#include "core/async/completion.h"
#include "core/error.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/automation/view_models/assistant/drawer_editor.h"
#include "features/command/services/markmap_service.h"
#include "features/command/view_models/chat/chat_room_replay.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/users/view_models/user_view_model.h"

namespace vantorel::automation::assistant {

using command::ChatEntry;
using command::LlmChatMessageModel;
using common::ai::LLMModelService;

namespace {

// The room's title from its first answer: one line, trimmed, at most 40 characters and "...".
QString titleFrom(const QString& answer)
{
    const QString line = QString(answer).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
    // An answer of 45 characters becomes its first 40 plus "...", 43 in all; one of exactly 40
    // stays as it is.
    return line.size() > 40 ? line.left(40) + QStringLiteral("...") : line;
}

} // namespace

// Starts nothing: `chat_` is null until initializeChat has succeeded once, and until then the
// roads that call requireChat throw.
EnhancedChatDrawerState::EnhancedChatDrawerState(state::ProviderContainer& container, DrawerEditor& editor, QObject* parent)
    : QObject(parent),
      container_(container),
      editor_(editor),
      selectedModel_(LLMModelService::defaultLabel),
      chatService_(common::ai::chatBackendRoot(container.read(common::environmentProvider)))
{
}

// Suspended coroutines share ownership of the flag, so they can still read it when the members are
// gone.
EnhancedChatDrawerState::~EnhancedChatDrawerState() { *life_ = false; }

// Null for an unknown id. The pointer leads into the hash, so don't keep it across a change to
// `pendingRuns_`; a new chat or a reopened room clears them all.
const PendingRun* EnhancedChatDrawerState::pendingRun(int id) const
{
    const auto found = pendingRuns_.constFind(id);
    return found == pendingRuns_.constEnd() ? nullptr : &found.value();
}

QString EnhancedChatDrawerState::entryText(const ChatEntry& entry)
{
    // The first key present decides, even when its value is not a string; the text is then empty
    // and the later keys are not tried.
    for (const QString& key : {ChatEntry::human, systemKey, ChatEntry::ai}) {
        if (entry.contains(key)) {
            const QVariant value = entry.value(key);
            return value.typeId() == QMetaType::QString ? value.toString() : QString();
        }
    }
    return {};
}

// An empty signed-in id counts as nobody signed in.
std::optional<QString> EnhancedChatDrawerState::controlsUserId() const
{
    const QString id = container_.read(common::signedInUserIdProvider);
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// Coroutines here keep every co_return outside try and catch blocks: the
// compiler destroys locals twice where one returns from inside them.
QCoro::Task<> EnhancedChatDrawerState::initializeChat()
{
    const auto life = life_;
    // Starts can overlap, for example when the model is changed twice quickly. Once start 2 has
    // raised the counter to 2, start 1 no longer matches and leaves below without reporting
    // success or failure.
    const quint64 attempt = ++initializations_;
    const std::optional<QString> userId = controlsUserId();
    if (!userId) {
        vlog::info("User is not logged in");
        initializationError_ = QStringLiteral("User is not logged in");
        emit changed();
        co_return;
    }
    // The label this start works for; `selectedModel_` may name another model by the time it ends.
    const QString label = selectedModel_;
    QString failure;
    try {
        co_await startChat(*userId, label, attempt);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*life || attempt != initializations_)
        co_return;
    if (!failure.isEmpty()) {
        vlog::warn("[AssistantDrawer] start failed: ", failure);
        initializationError_ = failure;
        // A chat model of the label chosen before would answer in the name of this one.
        if (chatLabel_ != label) {
            // When the label has not changed, this is skipped and the model from the earlier start
            // goes on answering.
            chat_.reset();
            // requireChat throws with this text from now on.
            chatFailure_ = failure;
        }
        // A failed first start is found in initializationError() alone; the snack bar is for a
        // restart that fails after the drawer has already worked.
        if (isInitialized_)
            emit snackBarRequested(failure, 4000, common::SnackBarColor::red);
        emit changed();
        co_return;
    }
    initializationError_.reset();
    isInitialized_ = true;
    emit changed();
}

// Lets its exceptions pass to initializeChat. The order matters: the profile must be there before
// requireProfile, and the key before the model is made.
QCoro::Task<> EnhancedChatDrawerState::startChat(QString userId, QString label, quint64 attempt)
{
    const auto life = life_;
    // The profile: awaited while it loads.
    const auto profile = users::usersProvider(userId);
    if (container_.read(profile).isLoading()) {
        async::Completion<void> loaded;
        auto subscription = container_.listen(profile, [loaded](const auto& value) mutable {
            if (!value.isLoading())
                loaded.setValue();
        });
        // Read again after subscribing: had the load ended before the listener was in place,
        // nothing would complete `loaded` and the wait would not end.
        if (container_.read(profile).isLoading())
            co_await loaded;
    }
    if (!*life)
        co_return;
    requireProfile(userId);
    const Secret key = co_await LLMModelService::getApiKey(common::backendClient(container_), label);
    if (!*life)
        co_return;
    // A newer start may have come in while the key was fetched. Model, label and memory change
    // together without a suspension between them, so no road sees a mix of two starts. An
    // overtaken start still loads the rooms below.
    if (attempt == initializations_) {
        chat_ = LLMModelService::createChatModel(container_.read(common::environmentProvider), key, label);
        chatLabel_ = label;
        chatFailure_.clear();
        memory_ = common::ai::ChatInitializationService::initializeMemory();
    }
    co_await container_.notifier(command::llmChatRoomProvider).loadChatRooms(userId);
}

// True at once when a room is already open. A failed creation is logged and reported as false
// instead of thrown, so onSubmitted can show the failed answer.
QCoro::Task<bool> EnhancedChatDrawerState::createChatRoomIfNeeded(QString userId)
{
    const auto life = life_;
    if (hasChatRoom_)
        co_return true;
    std::optional<QString> id;
    try {
        id = co_await container_.notifier(command::llmChatRoomProvider).createChatRoom(userId, roomTitle);
    } catch (...) {
        vlog::warn("Error creating chat room: ", errorText(std::current_exception()));
    }
    if (!*life || !id)
        co_return false;
    currentChatRoomId_ = id;
    hasChatRoom_ = true;
    vlog::info("Chat room created: ", *id);
    co_return true;
}

// Names whichever room is current at the call, so the caller must first make sure that its own
// conversation is still the one shown.
QCoro::Task<> EnhancedChatDrawerState::updateChatRoomTitle(QString title)
{
    if (!currentChatRoomId_)
        co_return;
    co_await container_.notifier(command::llmChatRoomProvider).updateChatRoomTitle(*currentChatRoomId_, title);
}

QCoro::Task<> EnhancedChatDrawerState::onSubmitted(QString text)
{
    const auto life = life_;
    if (text.isEmpty())
        co_return;
    if (!canSend()) {
        vlog::info("[AssistantDrawer] an answer is still on its way; the question waits in the input");
        co_return;
    }
    const std::optional<QString> userId = controlsUserId();
    if (!userId) {
        vlog::info("User is not logged in");
        co_return;
    }
    // Set before the first suspension, so that a second send arriving during the waits is turned
    // away by canSend.
    isAnswering_ = true;
    Question question;
    question.text = text;
    question.userId = *userId;
    // Together with `answerIndex` this ties the answer to its place. In an empty list the question
    // becomes entry 0 and the empty answer entry 1, so the index is 1.
    question.conversation = conversation_;
    messages_.append(ChatEntry::question(text));
    messages_.append(ChatEntry::answer(QString()));
    question.answerIndex = messages_.size() - 1;
    isResponseComplete_ = false;
    emit changed();
    emit scrollToBottomRequested(true, true);

    const bool hasRoom = co_await createChatRoomIfNeeded(*userId);
    if (!*life)
        co_return;
    if (hasRoom) {
        // Copied into the question, so the exchange is stored in this room even if another one is
        // opened while the answer streams.
        question.chatId = *currentChatRoomId_;
        co_await answerQuestion(question);
        if (!*life)
            co_return;
    } else {
        // Nothing is stored; the next question tries to make the room again.
        setAnswerEntry(question, ChatEntry::answer(failedAnswer));
        completeAnswer(true);
    }
    // Cleared last, after the road, the storing and the naming, so the next question can't overlap
    // with any of them.
    isAnswering_ = false;
    emit changed();
}

// Covers the storing and the naming as well as the road: an exception from those replaces an
// answer that is already on screen. The text is carried out of the catch block, and the user sees
// `failedAnswer` while the reason goes to the log.
QCoro::Task<> EnhancedChatDrawerState::answerQuestion(Question question)
{
    const auto life = life_;
    QString failure;
    try {
        co_await answerAndStore(question);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*life || failure.isEmpty())
        co_return;
    vlog::warn("Error: ", failure);
    setAnswerEntry(question, ChatEntry::answer(failedAnswer));
    completeAnswer(true);
}

QCoro::Task<> EnhancedChatDrawerState::answerAndStore(Question question)
{
    const auto life = life_;
    RoadResult result;
    // With several modes on, web goes before note and note before space. Space mode with no space
    // chosen takes the general road.
    if (isWebSearchMode_)
        result = co_await roadWeb(question);
    else if (isNoteSearchMode_)
        result = co_await roadNote(question);
    else if (isSpaceSearchMode_ && !selectedSpaceIds_.isEmpty())
        result = co_await roadSpace(question);
    else
        result = co_await roadGeneral(question);
    if (!*life || result.ended)
        co_return;
    auto& stored = container_.notifier(command::llmChatMessagesProvider);
    if (result.storesMessages) {
        // The question is stored before its answer, one after the other.
        co_await stored.addMessage(LlmChatMessageModel(question.chatId, question.text, ChatEntry::human, question.userId));
        co_await stored.addMessage(result.record);
    }
    if (!*life)
        co_return;
    if (result.remembers)
        rememberExchange(question.text, result.answer);
    // The first exchange of the conversation names the room.
    qsizetype exchangeEntries = 0;
    // System lines are not counted, so announcements of runs don't matter. The first exchange
    // gives one human and one AI entry, 2 in all; after the second question it is 4, and the title
    // stays.
    for (const ChatEntry& entry : std::as_const(messages_))
        exchangeEntries += entry.contains(ChatEntry::human) || entry.contains(ChatEntry::ai) ? 1 : 0;
    // After a switch the current room is another one, and it must not get this answer's title.
    if (exchangeEntries == 2 && question.conversation == conversation_)
        co_await updateChatRoomTitle(titleFrom(result.answer));
}

// Replaces the entry whole, so callers set pages, notes or space data again each time. A question
// asked in conversation 3 is dropped here once the counter stands at 4. Within a conversation the
// index holds, because system lines are appended behind it.
void EnhancedChatDrawerState::setAnswerEntry(const Question& question, ChatEntry entry)
{
    if (question.conversation != conversation_ || question.answerIndex >= messages_.size())
        return; // another conversation shows by now
    messages_[question.answerIndex] = std::move(entry);
    emit changed();
    emit scrollToBottomRequested(false, false);
}

// Marks the answer's text as finished, but does not allow the next send: that waits for
// `isAnswering_`.
void EnhancedChatDrawerState::completeAnswer(bool clearProgress)
{
    isResponseComplete_ = true;
    if (clearProgress) {
        showProgress_ = false;
        currentProgress_.reset();
    }
    emit changed();
}

// The entry lives in the list alone: nothing here stores it in the room or adds it to the model's
// memory.
void EnhancedChatDrawerState::addSystemMessage(const QString& text)
{
    messages_.append(ChatEntry().with(systemKey, text));
    emit changed();
    emit scrollToBottomRequested(false, false);
}

// Cells are counted from 1 in the text, so index 0 reads "Cell 1". Only whether there is an error
// matters here; its text is not shown.
void EnhancedChatDrawerState::onExecutionResult(int cellIndex, const std::optional<QString>& error)
{
    if (cellIndex < 0)
        addSystemMessage(error ? QStringLiteral("❌ Direct execution failed") : QStringLiteral("✅ Direct execution completed"));
    else
        addSystemMessage(QStringLiteral("%1 Cell %2 %3")
                             .arg(error ? QStringLiteral("❌") : QStringLiteral("✅"))
                             .arg(cellIndex + 1)
                             .arg(error ? QStringLiteral("execution failed") : QStringLiteral("executed successfully")));
}

// Runs apart from the question flow and leaves the conversation alone, so it neither checks nor
// sets `isAnswering_`.
QCoro::Task<std::optional<QString>> EnhancedChatDrawerState::generateMindMap(QString text)
{
    const auto life = life_;
    isGeneratingMindMap_ = true;
    emit changed();
    std::optional<QString> markdown;
    QString failure;
    try {
        const std::optional<QString> userId = controlsUserId();
        if (!userId)
            throw Error(QStringLiteral("User not logged in"));
        requireProfile(*userId);
        // Taken before the key is awaited, so that key and label belong to the same model.
        const QString label = selectedModel_;
        const Secret key = co_await modelKey();
        markdown = co_await features::command::MarkmapService::instance().processTextForMarkmapWithLLM(
            text, key, label, container_.read(common::environmentProvider));
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*life)
        co_return std::nullopt;
    if (!failure.isEmpty())
        emit snackBarRequested(QStringLiteral("마인드맵 생성 오류: ") + failure, 4000, common::SnackBarColor::red);
    // Reached after a failure too, since exceptions are caught above; otherwise the flag would
    // stay on.
    isGeneratingMindMap_ = false;
    emit changed();
    co_return markdown;
}

// The controls' host.

command::ChatControlsFields EnhancedChatDrawerState::controlsFields() const
{
    command::ChatControlsFields fields;
    fields.selectedModel = selectedModel_;
    fields.isWebSearchMode = isWebSearchMode_;
    fields.isNoteSearchMode = isNoteSearchMode_;
    fields.isSpaceSearchMode = isSpaceSearchMode_;
    fields.selectedSpaceIds = selectedSpaceIds_;
    fields.isPublic = isPublic_;
    return fields;
}

// Changes the choices only. A new `selectedModel_` gets its chat model from reinitializeChat;
// until then `chat_` still belongs to `chatLabel_`.
void EnhancedChatDrawerState::applyControlsFields(const command::ChatControlsFields& fields)
{
    selectedModel_ = fields.selectedModel;
    isWebSearchMode_ = fields.isWebSearchMode;
    isNoteSearchMode_ = fields.isNoteSearchMode;
    isSpaceSearchMode_ = fields.isSpaceSearchMode;
    selectedSpaceIds_ = fields.selectedSpaceIds;
    isPublic_ = fields.isPublic;
    emit changed();
}

QCoro::Task<> EnhancedChatDrawerState::reinitializeChat() { co_await initializeChat(); }

QCoro::Task<QList<LlmChatMessageModel>> EnhancedChatDrawerState::loadRoomMessages(QString chatId, QString userId)
{
    co_return co_await container_.notifier(command::llmChatMessagesProvider).loadMessages(chatId, userId);
}

// Puts a new memory in place rather than emptying the old one, which a note stream may still hold.
void EnhancedChatDrawerState::resetMemoryForReplay() { memory_ = common::ai::ChatInitializationService::initializeMemory(); }

// Without a memory, before the first successful start, the exchange is silently dropped.
void EnhancedChatDrawerState::rememberExchange(const QString& question, const QString& answer)
{
    if (memory_)
        memory_->saveContext({{QStringLiteral("input"), question}}, {{QStringLiteral("output"), answer}});
}

// Makes no room itself; the next question does, through createChatRoomIfNeeded. The chosen model
// and `isPublic_` are kept.
QCoro::Task<> EnhancedChatDrawerState::startNewChat()
{
    messages_.clear();
    // From here on, pieces of an answer still streaming are dropped by setAnswerEntry.
    ++conversation_;
    currentChatRoomId_.reset();
    hasChatRoom_ = false;
    memory_ = common::ai::ChatInitializationService::initializeMemory();
    isWebSearchMode_ = false;
    isNoteSearchMode_ = false;
    isSpaceSearchMode_ = false;
    selectedSpaceIds_.clear();
    pendingRuns_.clear();
    emit changed();
    emit scrollToBottomRequested(false, true);
    co_return;
}

QCoro::Task<> EnhancedChatDrawerState::reopenRoom(QString chatId)
{
    const auto life = life_;
    const std::optional<QString> userId = controlsUserId();
    if (!userId)
        co_return;
    currentChatRoomId_ = chatId;
    hasChatRoom_ = true;
    messages_.clear();
    pendingRuns_.clear();
    // If a second room is opened while this one loads, the counter moves on and the messages
    // loaded here are discarded below.
    const quint64 conversation = ++conversation_;
    emit changed();
    QList<LlmChatMessageModel> stored;
    QString failure;
    try {
        stored = co_await loadRoomMessages(chatId, *userId);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!failure.isEmpty())
        vlog::warn("[AssistantDrawer] the room could not be reopened: ", failure);
    if (!*life || conversation != conversation_ || !failure.isEmpty())
        co_return;
    // Waits until the messages have arrived, so a failed load leaves the memory as it was.
    resetMemoryForReplay();
    // Text only: the pages and notes stored with an answer are not brought back.
    command::ExchangePairing pairing([this](const QString& question, const QString& answer) { rememberExchange(question, answer); });
    // Oldest first, so that the list reads in order and the pairing meets a question before its
    // answer.
    for (const LlmChatMessageModel& message : command::oldestFirst(stored)) {
        // The stored role serves as the entry's key; answerAndStore writes it with the same
        // ChatEntry::human and ChatEntry::ai that entryText looks for.
        messages_.append(ChatEntry().with(message.role, message.content));
        emit changed();
        emit scrollToBottomRequested(false, true);
        pairing.feed(message);
    }
}

} // namespace vantorel::automation::assistant
