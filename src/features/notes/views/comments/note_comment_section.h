#pragma once

#include "features/notes/models/note_comment_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::notes {

class CommentInput;

// The comment thread of one note: entries nested to any depth under the
// comment they answer, each with its author, time, a delete button on one's
// own, and "답글" to answer it; below, the input (1 to 5 lines; Enter posts,
// Shift+Enter breaks the line). Posting waits for the write: on failure the
// text and the reply stay and a red snack bar says why. A post tells the
// note's owner, and a reply the author answered (with a mention).
class NoteCommentSection : public QWidget {
    Q_OBJECT
public:
    NoteCommentSection(state::ProviderContainer& container, QString noteCreatorId, QString noteId,
                       QString currentUserId, QWidget* parent = nullptr);

    void startReply(const QString& commentId, const QString& authorId);
    void cancelReply();
    QCoro::Task<> post();
    QCoro::Task<> deleteComment(QString commentId);

    QPlainTextEdit* input() const;
    std::optional<QString> replyTarget() const { return replyId_; }
    QString replyName() const { return replyName_; }

    // "2024-05-01 13:05" in local time.
    static QString timeText(const QDateTime& moment);

private:
    void rebuild();
    void scheduleRebuild();
    // The answers to each comment, by its id, in the thread's order.
    using Replies = QHash<QString, QList<const NoteCommentModel*>>;
    QWidget* buildCommentItem(const NoteCommentModel& comment, const Replies& replies, int depth, QWidget* parent);
    // The notices and mention of a written post; whether the field may be cleared.
    QCoro::Task<bool> notify(QString text, std::optional<QString> replyId);
    void updateInputRow();

    state::ProviderContainer& container_;
    QString noteCreatorId_;
    QString noteId_;
    QString currentUserId_;
    std::optional<QString> replyId_;
    QString replyName_;
    bool posting_ = false;
    bool rebuildQueued_ = false;

    QWidget* thread_ = nullptr;
    QVBoxLayout* threadHost_;
    CommentInput* input_;
    QLabel* prefix_;
    QToolButton* send_;
};

} // namespace vantorel::notes
