// The road of a message: start, the context of web mode, the choice of the
// answering road, the roads over the local chat backend and over the notes,
// storing and the room title. The other roads are in chat_road_answers.cpp.

#include "features/command/view_models/chat/chat_road_run.h"
#include "features/command/view_models/chat/chat_thinking.h"

#include "common/ai_services/chat_initialization_service.h"
#include "common/ai_services/llm_model_service.h"
#include "common/knowledge/space_vector_store_service.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "common/web_search/web_content_providers.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "features/notes/view_models/note_view_model.h"

#include <QCoroTimer>

namespace vantorel::command {

using common::ai::ChatResponse;
using common::ai::LLMModelService;
using common::ai::StreamedResponseData;
using notes::ChatResponseWithNotes;

namespace {

const QString kHuman = QStringLiteral("Human");
// Serves both as the role of a stored answer and as the entry key that storeAndTitle reads the
// title text from.
const QString kAi = QStringLiteral("AI");
// The title a room is created with; storeAndTitle replaces it after the first exchange.
const QString kNewChat = QStringLiteral("New Chat");

// A title from the first answer: one line, trimmed, at most 40 characters and "...".
QString titleOf(const QString& answer)
{
    QString title = QString(answer).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
    // The 40 do not count the dots: 40 characters stay as they are, 41 become 40 plus "...", 43 in
    // all. Newlines became spaces before the trim, so leading ones are gone too.
    return title.size() > 40 ? title.left(40) + QStringLiteral("...") : title;
}

} // namespace

// Coroutines here keep every co_return outside try and catch blocks: the
// compiler destroys locals twice where one returns from inside them.
QCoro::Task<> ChatViewState::onSubmitted(QString text)
{
    // The copy lives in the coroutine's own frame, so it can still be read after an await during
    // which the view was destroyed; life_ itself could not. The other coroutines here do the same
    // and test it before touching members again.
    const auto life = life_;
    if (text.isEmpty())
        co_return;
    // Tested before the input is emptied, so a refused message is not lost.
    if (busy_) {
        vlog::info("[chat] an answer is still coming; the message stays in the input");
        co_return;
    }
    emit inputReplaced(QString());
    const std::optional<QString> userId = signedInUserId();
    if (!userId) {
        vlog::info("User is not logged in");
        co_return;
    }
    // No await lies between the test of busy_ and this line, so a second submission cannot slip in
    // between.
    busy_ = true;
    const bool hasRoom = co_await ensureRoom(*userId, text);
    if (*life && hasRoom) {
        co_await sendInRoom(text, *userId);
    }
    // ensureRoom and sendInRoom turn failures of the calls they await into messages, so control
    // gets here and busy_ is released after a failed answer as well.
    if (*life) {
        busy_ = false;
        emit changed();
    }
}

// Gives true at once when a room is open, otherwise creates one. False means that nothing may be
// sent: either creation failed, which has been reported, or the view is gone.
QCoro::Task<bool> ChatViewState::ensureRoom(QString userId, QString text)
{
    const auto life = life_;
    if (currentChatId_)
        co_return true;
    std::optional<QString> id;
    QString failure;
    try {
        id = co_await container_.notifier(llmChatRoomProvider).createChatRoom(userId, kNewChat);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!*life)
        co_return false;
    if (!id) {
        // The question goes back to the input rather than being lost.
        vlog::warn("[chat] the chat room could not be made: ", failure);
        emit inputReplaced(text);
        snackBar(QStringLiteral("Error: ") + failure);
        co_return false;
    }
    currentChatId_ = id;
    co_return true;
}

// Needs currentChatId_ to be set, which ensureRoom has seen to. It adds question and empty answer
// to the conversation, lets answer() fill the latter, then stores the pair if a record came back.
QCoro::Task<> ChatViewState::sendInRoom(QString text, QString userId)
{
    const auto life = life_;
    auto run = std::make_shared<Run>();
    run->question = text;
    run->userId = userId;
    run->chatId = *currentChatId_;
    // Together with entryIndex this lets replaceEntry recognise whether the slot still belongs to
    // this question once the conversation has been replaced.
    run->generation = conversationGeneration_;
    // This and the index below must be read before the two appends. With 4 entries present, the
    // question takes index 4 and the answer 5; in an empty conversation they take 0 and 1.
    run->firstExchange = conversation_.isEmpty();
    run->entryIndex = conversation_.size() + 1;
    run->entry = ChatEntry::answer(QString());
    // With web search alone the local chat backend keeps the exchange itself.
    run->storesExchange = !webSearch_ || noteSearch_ || spaceSearch_;
    conversation_.append(ChatEntry::question(text));
    conversation_.append(run->entry);
    responseComplete_ = false;
    emit changed();
    emit scrollToBottomRequested(false, true);
    if (screen_ == Screen::command)
        vlog::info("Human Message : ", text.size(), " characters");

    std::optional<LlmChatMessageModel> answerRecord;
    QString failure;
    try {
        // An empty result means there is nothing to store: the view is gone, or the road has
        // already shown its own error.
        answerRecord = co_await answer(run);
    } catch (...) {
        failure = QStringLiteral("Error: ") + errorText(std::current_exception());
    }
    if (!*life)
        co_return;
    if (!failure.isEmpty()) {
        vlog::warn("[chat] the answer failed: ", failure);
        // Only the text changes here; other keys the entry has gained, such as cited pages, stay.
        setEntryText(*run, failure);
        endResponding(screen_ == Screen::panel);
        snackBar(failure);
        co_return;
    }
    if (answerRecord) {
        // The question's record is made only once an answer exists, so a failed answer leads to no
        // lone question being stored from here.
        const LlmChatMessageModel questionRecord(run->chatId, text, kHuman, run->userId);
        try {
            co_await storeAndTitle(run, questionRecord, *answerRecord);
        } catch (...) {
            failure = QStringLiteral("Error: ") + errorText(std::current_exception());
        }
        if (!*life)
            co_return;
        if (!failure.isEmpty()) {
            vlog::warn("[chat] storing the exchange failed: ", failure);
            setEntryText(*run, failure);
            snackBar(failure);
        }
    }
    // Reached with or without a record, so responseComplete_ is true again even when a road
    // returned early.
    endResponding(false);
}

QCoro::Task<> ChatViewState::storeAndTitle(std::shared_ptr<Run> run, LlmChatMessageModel question, LlmChatMessageModel answer)
{
    const auto life = life_;
    if (run->storesExchange)
        co_await store(std::move(question), std::move(answer));
    // The title is set even when storing was skipped. It comes from the shown entry, not from the
    // record, so on the command screen the thinking part of a web answer stays out of it.
    if (*life && run->firstExchange)
        co_await container_.notifier(llmChatRoomProvider).updateChatRoomTitle(run->chatId, titleOf(run->entry.text(kAi)));
}

// Picks one road, and the order of the tests decides. Web mode comes first and takes notes and
// spaces along as extra context; the pair of note and space must be tested before either alone;
// PDF and general answers remain for when no mode is on. Web, note and space together give one
// roadWeb call with both contexts, while note and space give roadNotesWithSpaces.
QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::answer(std::shared_ptr<Run> run)
{
    const auto life = life_;
    try {
        co_await refreshContext();
    } catch (...) {
        // The answer goes on with the context as it was.
    }
    if (!*life)
        co_return std::nullopt;

    if (webSearch_) {
        const QString web = webBlockFor(run->question);
        QString noteContext;
        QString spaceContext;
        if (noteSearch_)
            noteContext = co_await webNoteContext(run, web);
        // webNoteContext may have waited long enough for the view to go, hence the test before the
        // next member call.
        if (spaceSearch_ && *life)
            spaceContext = co_await webSpaceContext(run, web);
        if (!*life)
            co_return std::nullopt;
        co_return co_await roadWeb(run, noteContext, spaceContext);
    }
    if (noteSearch_ && spaceSearch_)
        co_return co_await roadNotesWithSpaces(run);
    if (noteSearch_)
        co_return co_await roadNotes(run);
    if (spaceSearch_)
        co_return co_await roadSpaces(run);
    if (screen_ == Screen::panel && isPdfContext())
        co_return co_await roadPdf(run);
    co_return co_await roadGeneral(run);
}

// Asks the model for keywords, searches the notes with them and turns the finds into a text block.
// A failure, a missing profile included, is only logged, so the web answer goes on without this
// context.
QCoro::Task<QString> ChatViewState::webNoteContext(std::shared_ptr<Run> run, QString web)
{
    QString context;
    try {
        requireProfile(*run);
        // Copied before the key is awaited, so the model and its keyword prompt use the same label
        // even if the user changes the choice meanwhile.
        const QString label = selectedModel_;
        const Secret key = co_await modelKey();
        const auto keywordModel = LLMModelService::createChatModel(container_.read(common::environmentProvider), key, label);
        const common::ai::ChatMessage reply =
            co_await keywordModel->invoke(common::ai::ChatInitializationService::getKeywordExtractionMessages(run->question, label));
        const QStringList keywords = common::ai::ChatInitializationService::parseKeywords(reply.text);
        vlog::info("[Web+Note] ", keywords.size(), " keywords");
        const auto repository = container_.read(notes::noteRepository);
        QList<notes::NoteModel> found;
        for (const QString& keyword : keywords) {
            const QList<notes::NoteModel> notes = co_await repository->searchNotes(keyword, run->question);
            for (const notes::NoteModel& note : notes) {
                // Several keywords can find the same note. If the first finds A and B and the
                // second B and C, the list becomes A, B, C.
                if (!found.contains(note))
                    found.append(note);
            }
        }
        context = chat_text::noteBlock(found);
        context = chat_text::withWebContent(context, web);
    } catch (...) {
        vlog::warn("노트 내용 수집 실패: ", errorText(std::current_exception()));
    }
    co_return context;
}

QCoro::Task<QString> ChatViewState::webSpaceContext(std::shared_ptr<Run> run, QString web)
{
    QString context;
    // A missing profile gives an empty context quietly here, where requireProfile would throw and
    // end in the warning below.
    if (!hasProfile(run->userId))
        co_return context;
    try {
        const QList<QVariantMap> results = co_await spaceResults(run);
        context = chat_text::rankedSpaceBlock(results);
        context = chat_text::withWebContent(context, web);
    } catch (...) {
        vlog::warn("Space 내용 수집 실패: ", errorText(std::current_exception()));
    }
    co_return context;
}

// Joins the contexts into one request, streams the reply and redraws the entry as it grows.
// Exceptions are left to sendInRoom, whereas an error sent as a stream event is shown here.
QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::roadWeb(std::shared_ptr<Run> run, QString noteContext,
                                                                       QString spaceContext)
{
    const auto life = life_;
    // Progress is switched on without a step yet, so that the view shows activity during the
    // lookups before the first event.
    setProgress(std::nullopt, true);
    QString pdfPrompt;
    if (screen_ == Screen::panel)
        pdfPrompt = (co_await pdfContext(run)).second;
    if (!*life)
        co_return std::nullopt;
    requireProfile(*run);
    const Secret key = co_await modelKey();
    if (!*life)
        co_return std::nullopt;
    // An empty prompt is passed as an empty string, not as a bare heading, so that joinNonEmpty
    // can drop it.
    const QString additional = chat_text::joinNonEmpty(
        {pdfPrompt.isEmpty() ? QString() : QStringLiteral("## PDF Context:\n") + pdfPrompt, noteContext, spaceContext});
    common::ai::ChatRequestOptions options;
    if (!additional.isEmpty())
        options.additionalContext = additional;
    // In web mode this is the same condition as run->storesExchange: with notes or spaces the view
    // stores the exchange, with web alone the backend does. Change both together, or an exchange
    // is stored twice or not at all.
    options.skipSave = noteSearch_ || spaceSearch_;
    vlog::info("[chat] to the local chat backend: ", additional.size(), " characters of context, skip_save ", options.skipSave);

    QString answerText;
    std::optional<ChatResponse> urls;
    std::optional<QString> streamError;
    const auto showAnswer = [&] {
        if (screen_ == Screen::command) {
            // The whole text so far is parsed again with each piece, since one piece may hold just
            // a part of the thinking section.
            const ThinkingSplit split = parseThinkingContent(answerText);
            replaceEntry(*run, ChatEntry::answer(split.normal).with(ChatEntry::thinking, split.thinking).with(ChatEntry::urlData, urlValue(urls)));
        } else {
            replaceEntry(*run, ChatEntry::answer(answerText).with(ChatEntry::urlData, urlValue(urls)));
        }
    };
    const auto stream = chatService_.sendMessageStream(key, run->chatId, run->question, selectedModel_, run->userId, options);
    // The lambda captures this frame's locals by reference; that holds because the coroutine stays
    // suspended in drain while the items arrive. Returning false ends the reading.
    const std::function<bool(const StreamedResponseData&)> onItem = [&, life](const StreamedResponseData& event) {
        if (!*life || !isShown())
            return false;
        if (event.progress) {
            setProgress(event.progress, true);
        } else if (event.text) {
            answerText += *event.text;
            showAnswer();
        } else if (event.urlData) {
            // Pages may come before, between or after the text. Since showAnswer builds the entry
            // from both variables, the order does not matter.
            urls = event.urlData;
            if (screen_ == Screen::command)
                keepUrlData(*urls);
            publishUrls(*urls);
            showAnswer();
        } else if (event.error) {
            // Only noted here, because the lambda cannot return from the coroutine; the error is
            // dealt with after drain.
            streamError = event.error;
            return false;
        }
        return true;
    };
    co_await chat_road::drain<StreamedResponseData>(stream, onItem);
    if (!*life)
        co_return std::nullopt;
    if (streamError) {
        const QString shown = QStringLiteral("Error: ") + *streamError;
        // The error replaces partial text and pages alike, and the empty result keeps sendInRoom
        // from storing or titling anything.
        replaceEntry(*run, ChatEntry::answer(shown));
        snackBar(shown);
        endResponding(true);
        co_return std::nullopt;
    }
    endResponding(true);
    // The record gets the raw text, including a thinking part that the command screen shows
    // separately.
    co_return answerRecord(*run, answerText);
}

QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::roadNotes(std::shared_ptr<Run> run)
{
    const auto life = life_;
    const QString web = webBlockFor(run->question);
    QString additional = web;
    if (screen_ == Screen::panel) {
        const QString pdfPrompt = (co_await pdfContext(run)).second;
        additional = chat_text::joinNonEmpty(QStringList() << pdfPrompt << web);
    }
    if (!*life)
        co_return std::nullopt;
    vlog::info("[노트모드] context of ", additional.size(), " characters");
    // An invalid QVariant tells noteAnswer to leave the "spaceData" key out altogether.
    const QVariant noSpaces;
    const std::optional<LlmChatMessageModel> record = co_await noteAnswer(run, additional, noSpaces);
    co_return record;
}

QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::roadNotesWithSpaces(std::shared_ptr<Run> run)
{
    const char* log = screen_ == Screen::command ? "Note + Space 모드 실패: " : "Note + Space 통합 모드 오류: ";
    // Through guarded a failure becomes the answer's text here, while one in roadNotes travels on
    // to sendInRoom, which also shows a snack bar.
    co_return co_await guarded(&ChatViewState::notesWithSpacesAnswer, run, {log, QStringLiteral("Error: ")});
}

QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::notesWithSpacesAnswer(std::shared_ptr<Run> run)
{
    const auto life = life_;
    const auto [pdfPrompt, results] = co_await pdfPromptAndSpaceResults(run);
    if (!*life)
        co_return std::nullopt;
    // Read after the searches, so pages picked while they ran are included.
    const QString web = webBlockFor(run->question);
    const QString spaces = chat_text::plainSpaceBlock(results);
    const QString additional =
        screen_ == Screen::command
            ? chat_text::withWebContent(spaces, web)
            : chat_text::joinNonEmpty({pdfPrompt.isEmpty() ? QString() : QStringLiteral("## PDF Context:\n") + pdfPrompt, spaces, web});
    vlog::info(screen_ == Screen::command ? "[Note+Space] " : "[Note+Space모드] ", results.size(), " space results");
    // The results are used twice: as text within the model's context above, and as data for the
    // view here.
    const QVariant spaceData = QVariant::fromValue(results);
    const std::optional<LlmChatMessageModel> record = co_await noteAnswer(run, additional, spaceData);
    co_return record;
}

// Shared by both note roads. An item from the stream replaces the entry instead of being added to
// it, and the last one supplies the text and notes of the record.
QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::noteAnswer(std::shared_ptr<Run> run, QString additional,
                                                                           QVariant spaceData)
{
    const auto life = life_;
    // Held as a shared_ptr of its own, so the stream keeps its memory even if the view makes a new
    // one meanwhile.
    const auto memory = requireMemory();
    std::optional<ChatResponseWithNotes> last;
    const auto stream = container_.notifier(notes::noteProvider)
                            .generateNoteBasedResponseStream(run->question, run->userId, selectedModel_, memory,
                                                             additional.isEmpty() ? std::nullopt : std::optional(additional));
    const std::function<bool(const ChatResponseWithNotes&)> onItem = [&, life](const ChatResponseWithNotes& item) {
        if (!*life)
            return false;
        // Set before the visibility test, so a hidden view still ends up with the full answer for
        // its record.
        last = item;
        if (!isShown())
            return true; // read to its end: the note stream saves the turn only then
        ChatEntry entry = ChatEntry::answer(item.answer).with(ChatEntry::noteData, QVariant::fromValue(item));
        if (spaceData.isValid())
            entry.set(ChatEntry::spaceData, spaceData);
        replaceEntry(*run, entry);
        if (screen_ == Screen::command)
            keepNoteData(item);
        return true;
    };
    co_await chat_road::drain<ChatResponseWithNotes>(stream, onItem);
    if (!*life)
        co_return std::nullopt;
    endResponding(false);
    // A stream without items gives a record with empty text and no referenced notes.
    LlmChatMessageModel record = answerRecord(*run, last ? last->answer : QString());
    if (last)
        record.referencedNotes = referencedNotesJson(last->notes);
    co_return record;
}

// Runs a road and turns its exception into the shown answer. The caller gets an empty result
// instead of an exception, so sendInRoom does not report the failure a second time.
QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::guarded(Road road, std::shared_ptr<Run> run, RoadFailure onFailure)
{
    const auto life = life_;
    QString description;
    try {
        co_return co_await (this->*road)(run);
    } catch (...) {
        description = errorText(std::current_exception());
    }
    vlog::warn(onFailure.log, description);
    // The log line above uses only locals and parameters; from here on members are touched, which
    // needs a living view.
    if (*life) {
        replaceEntry(*run, ChatEntry::answer(onFailure.answerPrefix + description), onFailure.scroll);
        if (onFailure.commandSnackBar && screen_ == Screen::command)
            snackBar(QStringLiteral("Error: ") + description);
        endResponding(false);
    }
    co_return std::nullopt;
}

QCoro::Task<> ChatViewState::store(LlmChatMessageModel question, LlmChatMessageModel answer)
{
    auto& messages = container_.notifier(llmChatMessagesProvider);
    // Awaited before the answer is added, so the question is stored first; if it fails, the answer
    // is not stored either.
    co_await messages.addMessage(std::move(question));
    if (screen_ == Screen::panel)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    co_await messages.addMessage(std::move(answer));
}

// Shared steps.

QCoro::Task<QList<QVariantMap>> ChatViewState::spaceResults(std::shared_ptr<Run> run)
{
    // Label and spaces are copied before the key is awaited, so a change of selection during the
    // wait does not alter this search.
    const QString label = selectedModel_;
    const QStringList spaces = selectedSpaceIds_;
    const Secret key = co_await modelKey();
    const auto service = container_.read(common::knowledge::spaceVectorStoreServiceProvider);
    co_return co_await service->searchWithMultipleQueries(run->question, spaces, key, label);
}

// The prompt is empty on the command screen. When the view is gone the pair is empty too, so
// callers must test their own life flag instead of judging by the result.
QCoro::Task<std::pair<QString, QList<QVariantMap>>> ChatViewState::pdfPromptAndSpaceResults(std::shared_ptr<Run> run)
{
    const auto life = life_;
    QString pdfPrompt;
    if (screen_ == Screen::panel)
        pdfPrompt = (co_await pdfContext(run)).second;
    if (!*life)
        co_return {};
    requireProfile(*run);
    co_return std::pair{pdfPrompt, co_await spaceResults(run)};
}

// Gives the passages and the prompt made from them; callers that need only the prompt take the
// second. Both are empty when no PDF is the context.
QCoro::Task<std::pair<QList<QJsonObject>, QString>> ChatViewState::pdfContext(std::shared_ptr<Run> run)
{
    if (!isPdfContext())
        co_return std::pair<QList<QJsonObject>, QString>{};
    const QList<QJsonObject> chunks = co_await searchPdfPassages(run->question);
    co_return std::pair{chunks, chat_text::pdfPassages(chunks, pdfFileName())};
}

QCoro::Task<Secret> ChatViewState::modelKey()
{
    co_return co_await LLMModelService::getApiKey(common::backendClient(container_), selectedModel_);
}

// Throws instead of returning a flag, so a road stops here and its caller's catch shows the text.
void ChatViewState::requireProfile(const Run& run) const
{
    if (!hasProfile(run.userId))
        throw Error(QStringLiteral("User profile not loaded"));
}

// A recorded failure is preferred to the general text, which for the label "instant" reads "The
// chat model for instant is not ready". The result refers to the member itself: copy it before an
// await, as the member may be replaced meanwhile.
const std::shared_ptr<common::ai::ChatModel>& ChatViewState::requireChat() const
{
    if (!chat_)
        throw Error(chatFailure_.isEmpty() ? QStringLiteral("The chat model for %1 is not ready").arg(selectedModel_) : chatFailure_);
    return chat_;
}

const std::shared_ptr<common::ai::ConversationMemory>& ChatViewState::requireMemory() const
{
    if (!memory_)
        throw Error(chatFailure_.isEmpty() ? QStringLiteral("The conversation memory is not ready") : chatFailure_);
    return memory_;
}

QString ChatViewState::webBlockFor(const QString& question) const
{
    const common::web::WebPages pages = container_.read(common::web::webContentProvider);
    // Without chosen pages an empty list is passed, so webBlock is called in either case.
    return chat_text::webBlock(question, pages ? *pages : QList<common::web::WebPageContent>());
}

LlmChatMessageModel ChatViewState::answerRecord(const Run& run, const QString& content) const
{
    return LlmChatMessageModel(run.chatId, content, kAi, run.userId);
}

void ChatViewState::replaceEntry(Run& run, ChatEntry entry, bool scroll)
{
    // Updated even when nothing is drawn, because setEntryText and the room title read run.entry
    // later.
    run.entry = std::move(entry);
    // The index alone would not do: after a new chat has gained two entries, index 1 exists again
    // but belongs to another question, which the generation reveals. The size test covers a list
    // that has become shorter.
    if (!isShown() || run.generation != conversationGeneration_ || run.entryIndex >= conversation_.size())
        return;
    conversation_[run.entryIndex] = run.entry;
    emit changed();
    if (scroll)
        emit scrollToBottomRequested(false, false);
}

void ChatViewState::setEntryText(Run& run, const QString& text, bool scroll)
{
    replaceEntry(run, run.entry.with(ChatEntry::ai, text), scroll);
}

// May run twice for one answer: roadWeb clears the progress with true, and the later call with
// false from sendInRoom leaves it cleared. The state changes even in a hidden view; only the
// signals wait for visibility.
void ChatViewState::endResponding(bool clearProgress)
{
    responseComplete_ = true;
    if (clearProgress) {
        showProgress_ = false;
        currentProgress_.reset();
    }
    if (isShown()) {
        emit changed();
        // The finished answer gains its action row: a list at its end follows it.
        emit scrollToBottomRequested(false, false);
    }
}

// Step and visibility are separate: no step with show set to true means that work is going on
// without details yet.
void ChatViewState::setProgress(std::optional<common::ai::ProgressInfo> progress, bool show)
{
    currentProgress_ = std::move(progress);
    showProgress_ = show;
    if (isShown())
        emit changed();
}

} // namespace vantorel::command
