/*
 * Answers a question from the user's notes in a chain of model calls and searches. Listening to
 * the stream starts a detached coroutine that gets keywords from the model, searches with each,
 * has the candidates ranked, and streams an answer built on the selected ones. One Run per
 * listener links that coroutine with the cancel function, which sets a flag and ends the wait for
 * the model. build must have run first, because it supplies the repository that the search uses.
 * Parsing, selection and context text are static functions without shared state.
 */
#include "features/notes/view_models/note_view_model.h"

#include "common/ai_services/chat_initialization_service.h"
#include "common/ai_services/llm_model_service.h"
#include "common/services/backend_providers.h"
#include "common/services/environment.h"
#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/repositories/note_repository.h"
#include "features/users/view_models/user_view_model.h"

#include <QCoroTimer>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace vantorel::notes {

using common::ai::ChatInitializationService;
using common::ai::ChatMessage;
using common::ai::LLMModelService;
using common::ai::Prompt;

namespace {

const QString kFailure = QStringLiteral("응답 생성 중 오류가 발생했습니다: ");
constexpr double kMinScore = 3.0;
constexpr qsizetype kMaxNotes = 5;

// Stands in for a note the ranking left out. Its score of 0.0 lies below kMinScore, so such a note
// is never selected. It is static because selectNotes hands out references to it.
const RankingEntry& defaultEntry()
{
    static const RankingEntry entry{QString(), 0.0, QStringLiteral("관련성 평가 정보 없음")};
    return entry;
}

// "- id" counts as "id" when notes are kept.
QString withoutListMark(const QString& id)
{
    // Removes one leading dash with the spaces after it: "- 42" and "-42" both give "42".
    static const QRegularExpression mark(QStringLiteral("^-\\s*"));
    return QString(id).remove(mark).trimmed();
}

common::ai::PromptNote promptNote(const NoteModel& note)
{
    return {note.id, note.title, note.content, note.createdAt, note.createdAtDetail};
}

} // namespace

// Shared by the answer coroutine and the stream's cancel function, so it lives until both have let
// go of it.
struct NoteViewModel::Run {
    bool cancelled = false;
    state::StreamSubscription modelStream;
    async::Completion<QString> streamed; // the model's whole answer; a cancel ends the wait too
};

const state::AsyncNotifierProvider<NoteViewModel> noteProvider;

QCoro::Task<NotesReady> NoteViewModel::build()
{
    repository_ = ref().read(noteRepository);
    memory_ = ChatInitializationService::initializeMemory();
    co_return NotesReady{};
}

QCoro::Task<std::shared_ptr<common::ai::ChatModel>> NoteViewModel::initializeChat(QString label)
{
    // Keeps the view model alive while the key is fetched; chatModel_ and memory_ are written
    // after that wait.
    const auto self = shared_from_this();
    const std::shared_ptr<backend::BackendClient> client = ref().read(common::backendClientProvider);
    const common::Environment environment = ref().read(common::environmentProvider);
    const Secret key = co_await LLMModelService::getApiKey(*client, label);
    auto model = LLMModelService::createChatModel(environment, key, label, 1.0);
    chatModel_ = model;
    memory_ = ChatInitializationService::initializeMemory();
    co_return model;
}

// The line "- 42, 4.5, covers Qt, and C++" gives the id "- 42", the score 4.5 and the explanation
// "covers Qt, and C++". The dash stays in the id here. Lines with fewer than three parts are
// dropped, and a score that is no number becomes 0.0, which selectNotes then rejects.
QList<RankingEntry> NoteViewModel::parseRanking(const QString& reply)
{
    QList<RankingEntry> entries;
    for (const QString& line : reply.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(','));
        if (parts.size() < 3)
            continue;
        bool ok = false;
        const double score = parts[1].trimmed().toDouble(&ok);
        entries.append({parts[0].trimmed(), ok ? score : 0.0, parts.mid(2).join(QLatin1Char(',')).trimmed()});
    }
    return entries;
}

// Ordering and keeping look entries up differently. Ordering needs the exact id, keeping ignores a
// list mark: with "7,3.5,x" and "- 42,5,y", note 42 sorts as 0.0 and comes after note 7, yet both
// are kept, 42 with its score of 5. When an id is listed twice, the first entry counts.
QList<std::pair<NoteModel, RankingEntry>> NoteViewModel::selectNotes(const QList<NoteModel>& candidates,
                                                                     const QList<RankingEntry>& entries)
{
    const auto exactScore = [&](const NoteModel& note) {
        for (const RankingEntry& e : entries) {
            if (note.id && e.noteId == *note.id)
                return e.score;
        }
        return 0.0;
    };
    // The returned reference points into entries or to the static default, so it stays valid
    // through the loop below.
    const auto entryOf = [&](const NoteModel& note) -> const RankingEntry& {
        for (const RankingEntry& e : entries) {
            if (note.id && withoutListMark(e.noteId) == *note.id)
                return e;
        }
        return defaultEntry();
    };
    QList<std::pair<double, NoteModel>> ordered;
    ordered.reserve(candidates.size());
    for (const NoteModel& note : candidates)
        ordered.append({exactScore(note), note});
    // A stable sort keeps notes of equal score in the order the search found them.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<std::pair<NoteModel, RankingEntry>> selected;
    for (const auto& [score, note] : ordered) {
        const RankingEntry& entry = entryOf(note);
        // The limit is inclusive: 3.0 is kept, 2.9 is not. A note without an id gets the default
        // entry and falls out here.
        if (entry.score >= kMinScore)
            selected.append({note, entry});
        if (selected.size() == kMaxNotes)
            break;
    }
    return selected;
}

// With nothing selected the heading still stands alone; the section for additional context appears
// only when there is text for it.
QString NoteViewModel::contextText(const QList<std::pair<NoteModel, RankingEntry>>& selected,
                                   const std::optional<QString>& additionalContext)
{
    namespace text = common::ai::prompt_text;
    QString context = QStringLiteral("### 검색된 노트 정보:\n");
    for (const auto& [note, entry] : selected) {
        context += QStringLiteral("\n제목: ") + note.title + QStringLiteral("\n내용: ") + text::plainList(note.content) +
                   QStringLiteral("\n관련성 점수: ") + text::real(entry.score) + QStringLiteral("\n선정 이유: ") + entry.explanation +
                   QStringLiteral("\n작성일: ") + text::creationTime(promptNote(note)) + QLatin1Char('\n');
    }
    if (additionalContext && !additionalContext->isEmpty())
        context += QStringLiteral("\n\n### 추가 컨텍스트 정보:\n") + *additionalContext + QLatin1Char('\n');
    return context;
}

state::Stream<ChatResponseWithNotes> NoteViewModel::generateNoteBasedResponseStream(
    QString question, QString userId, QString label, std::shared_ptr<common::ai::ConversationMemory> memory,
    std::optional<QString> additionalContext)
{
    const auto self = std::static_pointer_cast<NoteViewModel>(shared_from_this());
    return state::Stream<ChatResponseWithNotes>([=](state::StreamSink<ChatResponseWithNotes> sink) {
        // Made inside the listen callback, so each listener has its own flag, subscription and
        // completion.
        auto run = std::make_shared<Run>();
        async::runDetached(
            [=]() { return self->answer(question, userId, label, memory, additionalContext, sink, run); },
            "note-based answer");
        return std::function<void()>([run] {
            // The flag comes first, so that whatever resumes when the wait ends already sees the
            // cancel.
            run->cancelled = true;
            run->modelStream.cancel();
            run->streamed.setError(std::make_exception_ptr(Error(QStringLiteral("cancelled"), QStringLiteral("cancelled"))));
        });
    });
}

// Looks again every 20 ms and stops as soon as the provider no longer reports loading. It takes no
// self of its own: the one held by answer keeps the view model alive meanwhile.
QCoro::Task<> NoteViewModel::waitForProfile(QString userId)
{
    // The profile's value is not used: the answer waits only until it has loaded.
    while (ref().read(users::usersProvider(userId)).isLoading())
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

// Runs the whole chain for one listener. The cancel flag is checked after each wait, since the
// listener may leave during it; a cancelled run returns without adding to or closing the sink.
// Exceptions are turned into text and reported after the try block.
QCoro::Task<> NoteViewModel::answer(QString question, QString userId, QString label,
                                    std::shared_ptr<common::ai::ConversationMemory> memory,
                                    std::optional<QString> additionalContext, state::StreamSink<ChatResponseWithNotes> sink,
                                    std::shared_ptr<Run> run)
{
    const auto self = shared_from_this();
    std::optional<QString> failure;
    try {
        co_await waitForProfile(userId);
        if (run->cancelled)
            co_return;
        // This stream's own model: another screen's initializeChat cannot swap it.
        const std::shared_ptr<common::ai::ChatModel> model = co_await initializeChat(label);
        if (run->cancelled)
            co_return;

        const Prompt keywordPrompt = ChatInitializationService::getKeywordExtractionMessages(question, label);
        // The prompt, the question and the keywords are the user's own words: only their sizes are logged.
        vlog::info("[NoteViewModel] keyword prompt: ", common::ai::promptText(keywordPrompt).size(), " chars");
        const ChatMessage keywordReply = co_await model->invoke(keywordPrompt);
        if (run->cancelled)
            co_return;
        const QStringList keywords = ChatInitializationService::parseKeywords(keywordReply.text);
        vlog::info("[NoteViewModel] question of ", question.size(), " chars, ", keywords.size(), " keywords");

        QList<NoteModel> candidates;
        // Several keywords can find the same note. The set drops repeats while candidates keeps
        // the order of first discovery, which decides ties in selectNotes. Without keywords both
        // stay empty and the chain still goes on.
        QSet<NoteModel> seen;
        for (const QString& keyword : keywords) {
            const QList<NoteModel> found = co_await repository_->searchNotes(keyword, question);
            if (run->cancelled)
                co_return;
            for (const NoteModel& note : found) {
                if (!seen.contains(note)) {
                    seen.insert(note);
                    candidates.append(note);
                }
            }
        }

        QList<common::ai::PromptNote> ranked;
        for (const NoteModel& note : candidates)
            ranked.append(promptNote(note));
        const ChatMessage rankingReply =
            co_await model->invoke(ChatInitializationService::getRankingMessages(question, ranked, label));
        if (run->cancelled)
            co_return;
        const auto selected = selectNotes(candidates, parseRanking(rankingReply.text));
        // Built once before streaming; each item sent carries this same list.
        QList<NoteReference> references;
        for (const auto& [note, entry] : selected)
            references.append(NoteReference::fromNoteModel(note));

        // Earlier turns come before the new messages; without a memory the prompt starts empty.
        Prompt prompt = memory ? memory->loadMemoryVariables().value(QStringLiteral("history")) : Prompt();
        prompt += ChatInitializationService::getResponseGenerationMessages(question, contextText(selected, additionalContext), label);

        async::Completion<QString> streamed = run->streamed;
        // Shared by the callbacks, which outlive this statement. Each item holds the text so far,
        // not the piece: "Hel" and "lo" are sent as "Hel" and then "Hello".
        auto answerSoFar = std::make_shared<QString>();
        run->modelStream = model->stream(prompt).listen(
            [sink, references, answerSoFar](const QString& piece) {
                *answerSoFar += piece;
                sink.add(ChatResponseWithNotes{*answerSoFar, references});
            },
            [streamed](const Error& error) mutable { streamed.setError(std::make_exception_ptr(error)); },
            [streamed, answerSoFar]() mutable { streamed.setValue(*answerSoFar); });
        // An error from the model stream is thrown here and lands in the catch below, so the
        // memory is saved only after a complete answer.
        const QString whole = co_await streamed;
        if (run->cancelled)
            co_return;
        if (memory)
            memory->saveContext({{QStringLiteral("input"), question}}, {{QStringLiteral("output"), whole}});
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A cancel ends the wait with an error, so failure may be set here as well; this return keeps
    // it from reaching the sink.
    if (run->cancelled)
        co_return;
    if (failure) {
        vlog::warn("[NoteViewModel] note-based answer failed: ", *failure);
        sink.add(ChatResponseWithNotes{kFailure + *failure, {}});
    }
    sink.close();
}

} // namespace vantorel::notes
