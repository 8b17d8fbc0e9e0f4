#pragma once

#include "common/ai_services/chat_model.h"
#include "common/ai_services/conversation_memory.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "core/state/stream.h"
#include "features/notes/models/note_model.h"
#include "features/notes/models/note_reference.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::notes {

class NoteRepository;

// One item of the note-retrieval answer: the whole answer so far and the notes it stands on.
struct ChatResponseWithNotes {
    QString answer;
    QList<NoteReference> notes;
    bool operator==(const ChatResponseWithNotes&) const = default;
};

// The data of the view model's state, which only says "done".
struct NotesReady {
    bool operator==(const NotesReady&) const = default;
};

// One line of the model's ranking reply.
struct RankingEntry {
    QString noteId;
    double score = 0.0;
    QString explanation;
    bool operator==(const RankingEntry&) const = default;
};

// The notes view model shared by the window's screens. Its state only says
// whether it is ready (loading, done or an error).
class NoteViewModel : public state::AsyncNotifier<NotesReady> {
public:
    QCoro::Task<NotesReady> build() override;

    // Fetches the label's key, makes its chat model at temperature 1.0 (the
    // view model's current one) and gives the view model a new empty memory.
    // Returns the model it made, which the caller keeps for its own calls.
    QCoro::Task<std::shared_ptr<common::ai::ChatModel>> initializeChat(QString label);

    // An answer over the user's notes: keywords from the model, candidates
    // from note search, the model's ranking, the best five scored at least 3,
    // then the model's answer streamed over them. Works once listened to; a
    // failure ends it with one item "응답 생성 중 오류가 발생했습니다: …" and
    // no notes. After a normal end the exchange is saved into `memory`; after a
    // cancel or a failure the memory is unchanged. Each stream uses the chat
    // model it made itself, so streams running at once never mix providers.
    state::Stream<ChatResponseWithNotes> generateNoteBasedResponseStream(
        QString question, QString userId, QString label, std::shared_ptr<common::ai::ConversationMemory> memory,
        std::optional<QString> additionalContext = std::nullopt);

    // The ranking reply's usable lines: "id,score,explanation" (commas kept in the explanation).
    static QList<RankingEntry> parseRanking(const QString& reply);
    // The candidates ordered by score, those scored at least 3 kept, at most five, each with its entry.
    static QList<std::pair<NoteModel, RankingEntry>> selectNotes(const QList<NoteModel>& candidates,
                                                                 const QList<RankingEntry>& entries);
    // The context text of the answer prompt.
    static QString contextText(const QList<std::pair<NoteModel, RankingEntry>>& selected,
                               const std::optional<QString>& additionalContext);

    // Forks and merge requests (note_view_model_merge.cpp).

    // The repository's createFork(note, userId, originalNoteId): the fork's id or nothing.
    QCoro::Task<std::optional<QString>> createFork(QString userId, NoteModel note, QString originalNoteId);
    // Writes the open request (refused without both fork ids), then tells the
    // note's owner when that is someone else with a profile; a failed notice
    // is logged and leaves the request.
    QCoro::Task<> createMergeRequest(QString creatorId, QString description, std::optional<QString> forkedNoteId,
                                     QString originalNoteId, std::optional<QString> previousVersionNoteId,
                                     QString title);
    // The owner takes the proposal over: only an open request, only by the
    // note's creator; the note written, checked and the request marked
    // merged, or the note put back as it was. Fails with
    // "Failed to accept merge request: …".
    QCoro::Task<> acceptMergeRequest(QString requestId, QString userId);
    // Marks the request rejected; fails when the backend changed no row.
    QCoro::Task<> rejectMergeRequest(QString requestId);

    std::shared_ptr<common::ai::ChatModel> chatModel() const { return chatModel_; }
    std::shared_ptr<common::ai::ConversationMemory> memory() const { return memory_; }

private:
    struct Run;
    QCoro::Task<> answer(QString question, QString userId, QString label,
                         std::shared_ptr<common::ai::ConversationMemory> memory, std::optional<QString> additionalContext,
                         state::StreamSink<ChatResponseWithNotes> sink, std::shared_ptr<Run> run);
    QCoro::Task<> waitForProfile(QString userId);

    std::shared_ptr<NoteRepository> repository_;
    std::shared_ptr<common::ai::ChatModel> chatModel_;
    std::shared_ptr<common::ai::ConversationMemory> memory_;
};

// The window's one notes view model.
extern const state::AsyncNotifierProvider<NoteViewModel> noteProvider;

} // namespace vantorel::notes
