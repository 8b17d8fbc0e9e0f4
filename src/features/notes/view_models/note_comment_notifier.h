#pragma once

#include "core/state/async_providers.h"
#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "core/state/stream.h"
#include "features/notes/models/note_comment_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::notes {

class NoteRepository;

using NoteComments = QList<NoteCommentModel>;

// Writes the comments of one note through the notes repository. Its state is the note's comments, newest
// first, live from its own subscription (kept for the container's life).
class NoteCommentNotifier : public state::Notifier<state::AsyncValue<NoteComments>> {
public:
    explicit NoteCommentNotifier(QString noteId);
    ~NoteCommentNotifier() override;

    state::AsyncValue<NoteComments> build() override;

    // Inserts a comment posted now. A failure is logged, becomes the state's
    // error and reaches the caller, so the text being posted is not lost.
    QCoro::Task<> addComment(QString content, QString creatorId, std::optional<QString> parentId);
    // Deletes one comment; its replies at every depth go with it (the
    // table's cascade). A failure, or a row that was not deleted, is logged,
    // becomes the state's error and reaches the caller.
    QCoro::Task<> deleteComment(QString commentId);

    const QString& noteId() const { return noteId_; }

private:
    void fail(const QString& what, const Error& error);

    QString noteId_;
    std::shared_ptr<NoteRepository> repository_;
    state::StreamSubscription subscription_;
};

// By note id: the note's comments, live, oldest first (the thread shows these).
extern const state::Family<state::StreamProvider<NoteComments>, QString> noteCommentStreamProvider;
// By note id: the note's comment writer.
extern const state::Family<state::NotifierProvider<NoteCommentNotifier>, QString> noteCommentProvider;

} // namespace vantorel::notes
