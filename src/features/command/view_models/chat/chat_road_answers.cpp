// The roads that answer without the local chat backend and the note
// retrieval: research over the chosen spaces, the attached PDF, and the
// general road (Perplexity for "instant", the screen's chat model otherwise).

#include "features/command/view_models/chat/chat_citations.h"
#include "features/command/view_models/chat/chat_road_run.h"

#include "common/ai_services/llm_model_service.h"
#include "common/ai_services/perplexity_service.h"
#include "common/services/environment.h"
#include "common/web_search/web_content_providers.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/state/provider_container.h"

namespace vantorel::command {

using common::ai::ChatMessage;
using common::ai::LLMModelService;
using common::ai::Prompt;

namespace {

// The two helpers fix the memory's key names in one place, "history" for reading and "input" and
// "output" for writing. The roads read the history before they save the current turn, so they have
// to append the question to the prompt themselves.
Prompt historyOf(const common::ai::ConversationMemory& memory)
{
    return memory.loadMemoryVariables().value(QStringLiteral("history"));
}

// Callers pass the bare question, not the system prompt or the reworded fallback message sent to
// the model, so later history holds what the user asked.
void saveTurn(common::ai::ConversationMemory& memory, const QString& question, const QString& answer)
{
    memory.saveContext({{QStringLiteral("input"), question}}, {{QStringLiteral("output"), answer}});
}

} // namespace

// Streams the screen's chat model and hands onAnswer the whole text so far, not just the new
// piece: pieces "He" and "llo" give "He", then "Hello". onAnswer is held by reference across the
// wait, so it must outlive the task; callers keep it as a local in their own coroutine frame.
QCoro::Task<QString> ChatViewState::streamChat(Prompt prompt,
                                               const std::function<void(const QString&)>& onAnswer)
{
    // A copy of the flag that the destructor sets to false. It can still be read once this object
    // is gone, which a member cannot.
    const auto life = life_;
    const auto model = requireChat();
    QString answerText;
    const auto pieces = model->stream(std::move(prompt));
    // life is captured by value and tested first, so isShown() is not called on a destroyed state.
    // Returning false cancels the stream.
    const std::function<bool(const QString&)> onItem = [&, life](const QString& piece) {
        if (!*life || !isShown())
            return false; // the answer so far is kept
        answerText += piece;
        onAnswer(answerText);
        return true;
    };
    // A stream error is thrown from here, so the text gathered up to then is not returned and the
    // caller's steps after its await are skipped.
    co_await chat_road::drain<QString>(pieces, onItem);
    co_return answerText;
}

QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::roadSpaces(std::shared_ptr<Run> run)
{
    co_return co_await guarded(&ChatViewState::spaceResearch, run,
                               {"[chat] space research failed: ", QStringLiteral("Space 검색 중 오류가 발생했습니다: "), true});
}

// Chooses between three prompts. On the panel, no results and no pages means plain chat over the
// history; with results, or on the panel with pages alone, a research system prompt is used; on
// the command screen without results the question is wrapped in the fallback message. So 0 results
// and 2 pages give the research prompt on the panel, but the fallback on the command screen.
QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::spaceResearch(std::shared_ptr<Run> run)
{
    const auto life = life_;
    replaceEntry(*run, ChatEntry::answer(QStringLiteral("선택된 Space에서 정보를 검색하고 있습니다...")));
    const auto [pdfPrompt, results] = co_await pdfPromptAndSpaceResults(run);
    // The state may have been destroyed during the wait, so this test comes before the next use of
    // a member. The same holds after the other awaits in these roads.
    if (!*life)
        co_return std::nullopt;
    const common::web::WebPages pages = container_.read(common::web::webContentProvider);
    const bool hasPages = pages && !pages->isEmpty();
    const QString web = webBlockFor(run->question);
    vlog::info(screen_ == Screen::command ? "[Space] " : "[Space모드] ", results.size(), " results, ",
               hasPages ? pages->size() : 0, " pages");
    // Taken once, before streaming, so the history that is read and the turn that is saved belong
    // to the same memory.
    const auto memory = requireMemory();
    const auto& question = run->question;
    QString answerText;
    if (results.isEmpty() && !hasPages && screen_ == Screen::panel) {
        replaceEntry(*run, ChatEntry::answer(QStringLiteral("선택된 Space에서 관련 정보를 찾을 수 없습니다. 일반 대화 모드로 답변드리겠습니다.")));
        const Prompt prompt = historyOf(*memory) << ChatMessage::human(question);
        const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) { setEntryText(*run, soFar); };
        answerText = co_await streamChat(prompt, onSoFar);
    } else {
        if (results.isEmpty() && !hasPages)
            replaceEntry(*run, ChatEntry::answer(QStringLiteral("Space에서 직접적인 정보를 찾는 중입니다. 관련 내용과 함께 답변드리겠습니다...")));
        const Prompt history = historyOf(*memory);
        if (screen_ == Screen::panel || !results.isEmpty()) {
            const QString system = screen_ == Screen::command
                                       ? chat_text::commandResearchPrompt(question, results, web)
                                       : chat_text::panelResearchPrompt(question, results, pdfPrompt, web);
            const QVariant spaceData = QVariant::fromValue(results);
            const Prompt prompt = Prompt() << ChatMessage::system(system) << history << ChatMessage::human(question);
            const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) {
                // Each update replaces the entire entry, so the space data has to be attached
                // again every time or it would vanish with the next piece.
                replaceEntry(*run, ChatEntry::answer(soFar).with(ChatEntry::spaceData, spaceData));
            };
            answerText = co_await streamChat(prompt, onSoFar);
        } else {
            // The spaces gave nothing: the picked pages are left out.
            const Prompt prompt = history + (Prompt() << ChatMessage::human(chat_text::spaceFallbackMessage(question)));
            const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) { setEntryText(*run, soFar); };
            answerText = co_await streamChat(prompt, onSoFar);
        }
    }
    if (!*life)
        co_return std::nullopt;
    endResponding(false);
    // Reached only when the stream ended without an error, so a failed answer leaves the memory as
    // it was. An answer cut short because the room was no longer shown is saved as far as it got.
    saveTurn(*memory, question, answerText);
    co_return answerRecord(*run, answerText);
}

QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::roadPdf(std::shared_ptr<Run> run)
{
    co_return co_await guarded(&ChatViewState::pdfAnalysis, run,
                               {"[chat] PDF search failed: ", QStringLiteral("PDF 검색 중 오류가 발생했습니다: "), false, false});
}

// Searches the PDF first and lets the result choose the prompt: with passages they go into a
// system message ahead of the history, without them the question is asked as plain chat. Both ways
// end in the same save and record steps.
QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::pdfAnalysis(std::shared_ptr<Run> run)
{
    const auto life = life_;
    replaceEntry(*run, ChatEntry::answer(QStringLiteral("PDF 문서에서 관련 정보를 검색하고 있습니다...")));
    const QList<QJsonObject> chunks = co_await searchPdfPassages(run->question);
    if (!*life)
        co_return std::nullopt;
    const auto memory = requireMemory();
    const Prompt history = historyOf(*memory);
    const Prompt question = Prompt() << ChatMessage::human(run->question);
    QString answerText;
    if (chunks.isEmpty()) {
        replaceEntry(*run, ChatEntry::answer(QStringLiteral("PDF 문서에서 관련 정보를 찾을 수 없습니다. 일반 대화 모드로 답변드리겠습니다.")));
        const Prompt prompt = history + question;
        const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) { setEntryText(*run, soFar); };
        answerText = co_await streamChat(prompt, onSoFar);
    } else {
        const QString system = chat_text::pdfAnalysisPrompt(pdfFileName(), chat_text::pdfPassages(chunks, pdfFileName()));
        const QVariant pdfData = QVariant::fromValue(chunks);
        // The parentheses are needed because + binds tighter than <<; without them the system
        // message would be added to the history before the empty prompt is involved.
        const Prompt prompt = (Prompt() << ChatMessage::system(system)) + history + question;
        const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) {
            replaceEntry(*run, ChatEntry::answer(soFar).with(ChatEntry::pdfData, pdfData));
        };
        answerText = co_await streamChat(prompt, onSoFar);
    }
    if (!*life)
        co_return std::nullopt;
    endResponding(false);
    saveTurn(*memory, run->question, answerText);
    co_return answerRecord(*run, answerText);
}

// Builds one prompt for both services, then branches on the model label. The default label streams
// from Perplexity with its own listener instead of streamChat, because source links arrive through
// a separate callback and must be merged into the entry; other labels go through streamChat and
// leave urls empty.
QCoro::Task<std::optional<LlmChatMessageModel>> ChatViewState::roadGeneral(std::shared_ptr<Run> run)
{
    const auto life = life_;
    const auto memory = requireMemory();
    const QString web = webBlockFor(run->question);
    vlog::info("[일반모드] web context of ", web.size(), " characters");
    Prompt prompt;
    if (!web.isEmpty())
        prompt << ChatMessage::system(chat_text::webContentPrompt(screen_, web));
    // The order matters to the model: web context first if there is any, then the earlier turns,
    // and the new question last.
    prompt += historyOf(*memory);
    prompt << ChatMessage::human(run->question);

    QString answerText;
    // Stays empty until the citations callback runs, which tells "no citations reported" apart
    // from a reported but empty list.
    std::optional<common::ai::ChatResponse> urls;
    if (selectedModel_ == LLMModelService::defaultLabel) {
        requireProfile(*run);
        const Secret key = co_await modelKey();
        if (!*life)
            co_return std::nullopt;
        const common::ai::PerplexityService perplexity(container_.read(common::environmentProvider), key);
        const bool panel = screen_ == Screen::panel;
        // Fills urls while the stream is being read. The last argument turns an address into its
        // label: the panel uses extractTitleFromUrl, the command screen keeps the address itself.
        const auto onCitations = [&urls, panel](const QStringList& citations, const QList<common::ai::PerplexitySearchResult>& results) {
            vlog::info("[chat] ", citations.size(), " citations, ", results.size(), " search results");
            urls = citationsToUrls(citations, results, [panel](const QString& url) { return panel ? extractTitleFromUrl(url) : url; });
        };
        // Rebuilds the entry from the two shared locals. Pieces shown before the citations arrive
        // have no link data; those shown afterwards carry it along with the full text.
        const auto showAnswer = [&] {
            ChatEntry entry = ChatEntry::answer(answerText);
            if (urls)
                entry.set(ChatEntry::urlData, QVariant::fromValue(*urls));
            replaceEntry(*run, entry);
        };
        const auto pieces = perplexity.chatStream(prompt, onCitations);
        const std::function<bool(const QString&)> onItem = [&, life](const QString& piece) {
            if (!*life || !isShown())
                return false;
            answerText += piece;
            showAnswer();
            return true;
        };
        co_await chat_road::drain<QString>(pieces, onItem);
        if (!*life)
            co_return std::nullopt;
        // Citations may arrive after the last piece, when showAnswer no longer runs, so the
        // finished entry is written once more with its links. Only the command screen also keeps
        // them through keepUrlData, while both screens publish them.
        if (urls) {
            replaceEntry(*run, ChatEntry::answer(answerText).with(ChatEntry::urlData, QVariant::fromValue(*urls)), false);
            if (screen_ == Screen::command)
                keepUrlData(*urls);
            publishUrls(*urls);
        }
    } else {
        const std::function<void(const QString&)> onSoFar = [&](const QString& soFar) { setEntryText(*run, soFar); };
        answerText = co_await streamChat(prompt, onSoFar);
        if (!*life)
            co_return std::nullopt;
    }
    endResponding(false);
    LlmChatMessageModel record = answerRecord(*run, answerText);
    // urls is tested before it is dereferenced. With an empty list the record keeps whatever
    // answerRecord put in this field.
    if (urls && !urls->referencedUrls.isEmpty())
        record.referencedUrls = referencedUrlsJson(urls->referencedUrls);
    saveTurn(*memory, run->question, answerText);
    co_return record;
}

} // namespace vantorel::command
