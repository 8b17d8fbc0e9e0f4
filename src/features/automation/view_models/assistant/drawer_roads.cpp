// The four roads of a drawer question: the local chat backend (web), the
// note-retrieval stream (note), research over the chosen spaces (space), and
// the general road with the editor's state in its prompt and the answer's
// action blocks carried out after it.

#include "features/automation/view_models/assistant/enhanced_chat_drawer_state.h"

#include "common/ai_services/chat_message.h"
#include "common/ai_services/llm_model_service.h"
#include "common/ai_services/perplexity_service.h"
#include "common/knowledge/space_vector_store_service.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "core/error.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/automation/view_models/assistant/assistant_prompts.h"
#include "features/automation/view_models/assistant/drawer_editor.h"
#include "features/command/view_models/chat/chat_citations.h"
#include "features/command/view_models/chat/chat_road_run.h"
#include "features/notes/view_models/note_view_model.h"
#include "features/users/view_models/user_view_model.h"

#include <QJsonArray>
#include <QJsonObject>

namespace vantorel::automation::assistant {

using command::ChatEntry;
using command::LlmChatMessageModel;
using common::ai::ChatMessage;
using common::ai::ChatResponse;
using common::ai::LLMModelService;
using common::ai::Prompt;
using common::ai::StreamedResponseData;
using notes::ChatResponseWithNotes;

namespace {

// The roads put this between the system message, if there is one, and the new question, so the
// model reads the earlier exchanges first.
Prompt historyOf(const common::ai::ConversationMemory& memory)
{
    return memory.loadMemoryVariables().value(QStringLiteral("history"));
}

} // namespace

// Clears `ended`, which starts out true: a RoadResult that never came through here makes
// answerAndStore stop before storing, remembering or naming the room. `storesMessages` and
// `remembers` stay true unless the road turns them off afterwards.
EnhancedChatDrawerState::RoadResult EnhancedChatDrawerState::answered(const Question& question, const QString& answer)
{
    RoadResult result;
    result.ended = false;
    result.answer = answer;
    result.record = LlmChatMessageModel(question.chatId, answer, ChatEntry::ai, question.userId);
    return result;
}

// Asks for the key of the model selected at the moment of the call. The selection can change while
// this waits, so a caller that needs the matching label later copies it first, as roadSpace and
// generateMindMap do.
QCoro::Task<Secret> EnhancedChatDrawerState::modelKey()
{
    co_return co_await LLMModelService::getApiKey(common::backendClient(container_), selectedModel_);
}

// Only checks and never waits: a profile still loading without a value throws too. startChat
// therefore waits for the load before calling this; a throw inside a road ends in answerQuestion's
// catch.
void EnhancedChatDrawerState::requireProfile(const QString& userId) const
{
    if (!container_.read(users::usersProvider(userId)).hasValue())
        throw Error(QStringLiteral("User profile not loaded"));
}

// Needs both the model and the memory. The reason kept from a failed start wins over the general
// "not ready" text. The reference is to the member itself, so hold a copy of the pointer across a
// suspension.
const std::shared_ptr<common::ai::ChatModel>& EnhancedChatDrawerState::requireChat() const
{
    if (!chat_ || !memory_)
        throw Error(chatFailure_.isEmpty() ? QStringLiteral("The chat model for %1 is not ready").arg(selectedModel_) : chatFailure_);
    return chat_;
}

// Passes on the whole text so far, not the piece: "Hel" and "lo" give `onAnswer` first "Hel", then
// "Hello". If the drawer goes away meanwhile, the returned text is only what had arrived, so
// callers test their life flag before using it.
QCoro::Task<QString> EnhancedChatDrawerState::streamChat(Prompt prompt, std::function<void(const QString&)> onAnswer)
{
    const auto life = life_;
    // An own share keeps the model alive to the end of the stream, even if a restart replaces or
    // resets `chat_` meanwhile.
    const std::shared_ptr<common::ai::ChatModel> model = requireChat();
    QString answer;
    const auto pieces = model->stream(std::move(prompt));
    const std::function<bool(const QString&)> onItem = [&answer, &onAnswer, life](const QString& piece) {
        // Tested before `onAnswer`, because the roads' callbacks write to the drawer's entries.
        if (!*life)
            return false;
        answer += piece;
        onAnswer(answer);
        return true;
    };
    co_await command::chat_road::drain<QString>(pieces, onItem);
    co_return answer;
}

QCoro::Task<EnhancedChatDrawerState::RoadResult> EnhancedChatDrawerState::roadWeb(Question question)
{
    const auto life = life_;
    RoadResult result;
    requireProfile(question.userId);
    const Secret key = co_await modelKey();
    if (!*life)
        co_return result;
    QString answer;
    std::optional<ChatResponse> urls;
    std::optional<QString> streamError;
    // Builds the entry anew from everything received, since setAnswerEntry replaces the old one
    // whole; otherwise the next piece of text would drop the pages that came before it.
    const auto showAnswer = [&] {
        ChatEntry entry = ChatEntry::answer(answer);
        if (urls)
            entry.set(ChatEntry::urlData, QVariant::fromValue(*urls));
        setAnswerEntry(question, entry);
    };
    const auto stream = chatService_.sendMessageStream(key, question.chatId, question.text, selectedModel_, question.userId);
    const std::function<bool(const StreamedResponseData&)> onItem = [&, life](const StreamedResponseData& event) {
        if (!*life)
            return false;
        // One event is taken as one kind: progress is looked at first, then text, pages and error.
        // An event with none of them is passed over.
        if (event.progress) {
            currentProgress_ = event.progress;
            showProgress_ = true;
            emit changed();
        } else if (event.text) {
            answer += *event.text;
            showAnswer();
        } else if (event.urlData) {
            urls = event.urlData;
            showAnswer();
        } else if (event.error) {
            // Only noted here and shown after the drain, where the error text takes the place of
            // any answer received so far.
            streamError = event.error;
            return false;
        }
        return true;
    };
    co_await command::chat_road::drain<StreamedResponseData>(stream, onItem);
    if (!*life)
        co_return result;
    if (streamError) {
        // The question ends here: nothing is stored or remembered, the room keeps its title.
        const QString shown = QStringLiteral("Error: ") + *streamError;
        setAnswerEntry(question, ChatEntry::answer(shown));
        emit snackBarRequested(shown, 4000, common::SnackBarColor::standard);
        completeAnswer(true);
        // `ended` is still true in this result, and that is what keeps answerAndStore from going
        // on.
        co_return result;
    }
    // Progress comes from this road's events, so this road also clears it.
    completeAnswer(true);
    result = answered(question, answer);
    // The local chat backend stores the exchange itself.
    result.storesMessages = false;
    co_return result;
}

QCoro::Task<EnhancedChatDrawerState::RoadResult> EnhancedChatDrawerState::roadNote(Question question)
{
    const auto life = life_;
    RoadResult result;
    // Called for its exception alone: the stream below is handed the memory, which must exist.
    requireChat();
    // The stream keeps the memory the question began with. If a new chat replaces `memory_`
    // meanwhile, this exchange does not end up in the new conversation's memory.
    const std::shared_ptr<common::ai::ConversationMemory> memory = memory_;
    std::optional<ChatResponseWithNotes> last;
    const auto stream = container_.notifier(notes::noteProvider)
                            .generateNoteBasedResponseStream(question.text, question.userId, selectedModel_, memory);
    const std::function<bool(const ChatResponseWithNotes&)> onItem = [&, life](const ChatResponseWithNotes& item) {
        if (!*life)
            return false;
        // Each item carries the answer so far together with its notes, so the latest one replaces
        // the earlier ones instead of being added to them.
        last = item;
        setAnswerEntry(question, ChatEntry::answer(item.answer).with(ChatEntry::noteData, QVariant::fromValue(item)));
        return true;
    };
    co_await command::chat_road::drain<ChatResponseWithNotes>(stream, onItem);
    if (!*life)
        co_return result;
    completeAnswer(false);
    // A stream without a single item still counts as answered, with an empty text.
    result = answered(question, last ? last->answer : QString());
    if (last) {
        // The record keeps just the id and title of each note, while the entry on screen holds the
        // full item.
        QJsonArray notes;
        for (const notes::NoteReference& note : last->notes)
            notes.append(QJsonObject{{QStringLiteral("id"), note.id}, {QStringLiteral("title"), note.title}});
        result.record.referencedNotes = notes;
    }
    // The note stream has put the exchange into the memory itself.
    result.remembers = false;
    co_return result;
}

QCoro::Task<EnhancedChatDrawerState::RoadResult> EnhancedChatDrawerState::roadSpace(Question question)
{
    const auto life = life_;
    RoadResult result;
    setAnswerEntry(question, ChatEntry::answer(QStringLiteral("선택된 Space에서 정보를 검색하고 있습니다...")));
    requireProfile(question.userId);
    // Label and spaces are copied before the first suspension; the controls or a new chat can
    // change the members while the key and the search are awaited.
    const QString label = selectedModel_;
    const QStringList spaces = selectedSpaceIds_;
    const Secret key = co_await modelKey();
    if (!*life)
        co_return result;
    const auto service = container_.read(common::knowledge::spaceVectorStoreServiceProvider);
    const QList<QVariantMap> results = co_await service->searchWithMultipleQueries(question.text, spaces, key, label);
    if (!*life)
        co_return result;
    // Checked after the search, right before `memory_` is dereferenced, as both pointers may have
    // changed during the waits.
    requireChat();
    const Prompt history = historyOf(*memory_);
    QString answer;
    // Without results the question goes to the model as plain chat, with the history but no system
    // message. The notice stays until the first piece of the answer replaces it.
    if (results.isEmpty()) {
        setAnswerEntry(question, ChatEntry::answer(
                                     QStringLiteral("선택된 Space에서 관련 정보를 찾을 수 없습니다. 일반 대화 모드로 답변드리겠습니다.")));
        const Prompt prompt = history + (Prompt() << ChatMessage::human(question.text));
        const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) {
            setAnswerEntry(question, ChatEntry::answer(soFar));
        };
        answer = co_await streamChat(prompt, onSoFar);
    } else {
        // Goes along with every partial answer, because each new entry replaces the one before it.
        const QVariant spaceData = QVariant::fromValue(results);
        const Prompt prompt = (Prompt() << ChatMessage::system(spacePrompt(question.text, results))) + history +
                              (Prompt() << ChatMessage::human(question.text));
        const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) {
            setAnswerEntry(question, ChatEntry::answer(soFar).with(ChatEntry::spaceData, spaceData));
        };
        answer = co_await streamChat(prompt, onSoFar);
    }
    if (!*life)
        co_return result;
    completeAnswer(false);
    co_return answered(question, answer);
}

// Works with two texts: `raw` is all the model wrote and goes to processCodeActions, while
// extractUserResponse gives the part that is shown, stored and remembered.
QCoro::Task<EnhancedChatDrawerState::RoadResult> EnhancedChatDrawerState::roadGeneral(Question question)
{
    const auto life = life_;
    RoadResult result;
    // Asks for the memory alone, because the default label does not use `chat_`; the other labels
    // have it checked in streamChat.
    if (!memory_)
        requireChat();
    // Read before the first suspension, so the prompt describes the cells as they were when the
    // road began.
    EditorSnapshot snapshot;
    snapshot.isSessionActive = editor_.isSessionActive();
    snapshot.lastError = editor_.lastError();
    snapshot.cells = editor_.cells();
    const Prompt prompt = (Prompt() << ChatMessage::system(buildSystemPrompt(snapshot))) + historyOf(*memory_) +
                          (Prompt() << ChatMessage::human(question.text));

    QString raw;
    std::optional<ChatResponse> urls;
    const auto showAnswer = [&] {
        ChatEntry entry = ChatEntry::answer(extractUserResponse(raw));
        if (urls)
            entry.set(ChatEntry::urlData, QVariant::fromValue(*urls));
        setAnswerEntry(question, entry);
    };
    // The default label talks to PerplexityService directly, which also reports citations;
    // streamChat gives text only.
    if (selectedModel_ == LLMModelService::defaultLabel) {
        requireProfile(question.userId);
        const Secret key = co_await modelKey();
        if (!*life)
            co_return result;
        const common::ai::PerplexityService perplexity(container_.read(common::environmentProvider), key);
        // Stores the pages without drawing them. The next piece of text shows them, or the extra
        // showAnswer after the drain if no more text follows.
        const auto onCitations = [&urls](const QStringList& citations, const QList<common::ai::PerplexitySearchResult>& found) {
            vlog::info("✅ [Perplexity] Received ", citations.size(), " citations");
            vlog::info("✅ [Perplexity] Received ", found.size(), " search results");
            urls = command::citationsToUrls(citations, found, [](const QString& url) { return url; });
        };
        const auto pieces = perplexity.chatStream(prompt, onCitations);
        const std::function<bool(const QString&)> onItem = [&, life](const QString& piece) {
            if (!*life)
                return false;
            raw += piece;
            showAnswer();
            return true;
        };
        co_await command::chat_road::drain<QString>(pieces, onItem);
        if (!*life)
            co_return result;
        if (urls)
            showAnswer();
    } else {
        const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) {
            raw = soFar;
            showAnswer();
        };
        raw = co_await streamChat(prompt, onSoFar);
        if (!*life)
            co_return result;
    }
    // Comes before completeAnswer, so the answer counts as complete only once its blocks have been
    // handled. It needs `raw`, not the text shown to the user.
    co_await processCodeActions(raw);
    if (!*life)
        co_return result;
    completeAnswer(false);
    result = answered(question, extractUserResponse(raw));
    if (urls && !urls->referencedUrls.isEmpty())
        result.record.referencedUrls = command::referencedUrlsJson(urls->referencedUrls);
    co_return result;
}

} // namespace vantorel::automation::assistant
