#pragma once

#include "features/board/models/board_model.h"

#include <QCoroTask>
#include <QFrame>
#include <QPixmap>
#include <QString>

class QLabel;
class QToolButton;

namespace vantorel::state {
class ProviderContainer;
}
namespace vantorel::common {
class ElidedLabel;
}

namespace vantorel::board {

// One post as a tile of the board's grids: board, time, author (the
// anonymous name, or "익명", with the person icon for anonymous posts, whose
// writer is never looked up), title, first text line, like button with its
// count, comment count and "공유하기"; over one's own post a close button
// deletes it. Sizes follow the tile's width. A click elsewhere emits tapped().
class BoardCard : public QFrame {
    Q_OBJECT
public:
    BoardCard(state::ProviderContainer& container, BoardModel post, QWidget* parent);

    const BoardModel& post() const { return post_; }
    // The author line as shown.
    QString authorText() const;
    bool showsPersonIcon() const { return personIcon_; }
    QLabel* likeCountLabel() const { return likeCount_; }
    QLabel* commentCountLabel() const { return commentCount_; }

    QCoro::Task<> toggleLike();

signals:
    void tapped(const BoardModel& post);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    state::ProviderContainer& container_;
    BoardModel post_;
    QString me_;
    bool personIcon_ = true;
    QWidget* content_;
    QWidget* loading_;
    QPixmap avatar_;
    QString avatarUrl_;
    QString time_;
    QString author_;
    QString firstLine_;
    QToolButton* like_;
    QLabel* likeCount_;
    QLabel* commentCount_;
    QLabel* share_;
    QToolButton* close_;
    bool hover_ = false;
};

} // namespace vantorel::board
