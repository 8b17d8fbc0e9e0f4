#pragma once

#include "common/widgets/app_dialog.h"
#include "features/board/models/board_model.h"

#include <QCoroTask>
#include <optional>

class QLabel;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::rich_text {
class DeltaViewer;
}

namespace vantorel::board {

class CommentListOnly;
class CommentInputOnly;

// One post in full, as a dialog: board, time, author line, title, the
// content read-only (at most 200 px high; only web images load), the like
// row, an edit button for its author, and below the comment thread and the
// input line, which answers the comment whose "답글" was pressed last.
class BoardDetailScreen : public common::AppDialog {
    Q_OBJECT
public:
    BoardDetailScreen(state::ProviderContainer& container, BoardModel post, bool isAnonymous,
                      std::optional<QString> anonymousName, QWidget* parent);

    const BoardModel& post() const { return post_; }
    QString authorText() const;
    rich_text::DeltaViewer* viewer() const { return viewer_; }
    CommentListOnly* comments() const { return list_; }
    CommentInputOnly* input() const { return input_; }

    void startReplying(const QString& commentId, const QString& creatorId, bool isAnonymous,
                       const std::optional<QString>& anonymousName);
    void onReplyComplete();
    QCoro::Task<> toggleLike();
    QCoro::Task<> editBoard();

    static QSize sizeFor(QSize window);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    state::ProviderContainer& container_;
    BoardModel post_;
    QString me_;
    QLabel* author_;
    QToolButton* like_;
    rich_text::DeltaViewer* viewer_;
    CommentListOnly* list_;
    CommentInputOnly* input_;
};

} // namespace vantorel::board
