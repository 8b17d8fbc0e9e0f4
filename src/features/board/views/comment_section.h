#pragma once

#include "features/board/models/board_model.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::board {

// The threaded comments of a post: replies under the comment they answer at
// any depth (indented, grey), the author's star, the time, a delete button on
// one's own, a like heart and "답글". Deleting asks first; the comment's
// replies go with it.
class CommentListOnly : public QWidget {
    Q_OBJECT
public:
    using ReplyCallback = std::function<void(const QString& commentId, const QString& creatorId, bool isAnonymous,
                                             const std::optional<QString>& anonymousName)>;

    CommentListOnly(state::ProviderContainer& container, QString postCreatorId, QString postId, QString userId,
                    ReplyCallback onReply, QWidget* parent);

    QCoro::Task<> deleteComment(QString commentId);
    QCoro::Task<> toggleLike(QString commentId);
    // The display name of a comment's writer: the anonymous name ("익명"), or the profile's name.
    QString displayName(const CommentModel& comment) const;

private:
    void rebuild();
    void scheduleRebuild();
    using Replies = QHash<QString, QList<const CommentModel*>>;
    QWidget* buildCommentItem(const CommentModel& comment, const Replies& replies, int depth, QWidget* parent);

    state::ProviderContainer& container_;
    QString postCreatorId_;
    QString postId_;
    QString userId_;
    ReplyCallback onReply_;
    QHash<QString, bool> likeFlips_; // shown until the next like map arrives
    QWidget* thread_ = nullptr;
    QVBoxLayout* host_;
    bool queued_ = false;
};

// The input line: "@<name>" while answering, the send arrow while it holds
// text; Enter sends. A send waits for the comment to be written: on failure
// the text stays and "댓글 작성에 실패했습니다." shows. Then the post's author (a
// comment) or the answered writer (a reply, with a mention unless anonymous)
// is told.
class CommentInputOnly : public QWidget {
    Q_OBJECT
public:
    CommentInputOnly(state::ProviderContainer& container, QString postCreatorId, QString postId, QString userId,
                     bool isAnonymous, std::optional<QString> anonymousName, std::function<void()> onReplyComplete,
                     QWidget* parent);

    void setReplyTarget(std::optional<QString> commentId, std::optional<QString> displayName);
    QLineEdit* field() const { return field_; }
    QCoro::Task<> addComment();

private:
    QCoro::Task<> notify(QString content, QString typed, std::optional<QString> replyId);
    void updateRow();

    state::ProviderContainer& container_;
    QString postCreatorId_;
    QString postId_;
    QString userId_;
    bool isAnonymous_;
    std::optional<QString> anonymousName_;
    std::function<void()> onReplyComplete_;
    std::optional<QString> replyId_;
    std::optional<QString> replyName_;
    QLabel* chip_;
    QLineEdit* field_;
    QToolButton* send_;
    bool sending_ = false;
};

} // namespace vantorel::board
