#pragma once

#include "features/board/models/board_model.h"

#include <QList>
#include <QRect>
#include <QScrollArea>

namespace vantorel::state {
class ProviderContainer;
}

namespace vantorel::board {

class BoardCard;

// Where the tiles of a grid go: as many columns as tiles of at most
// `maxTile` (400 above a 1200 px window, else 350) fit, 10 apart, each
// tile width / 1.65 high.
struct GridGeometry {
    int columns = 1;
    int tileWidth = 0;
    int tileHeight = 0;

    static GridGeometry of(int availableWidth, int windowWidth);
    QRect tile(int index) const;
    int height(int count) const;
};

// A scrolling grid of post cards; a tap on one emits tapped().
class BoardGrid : public QScrollArea {
    Q_OBJECT
public:
    BoardGrid(state::ProviderContainer& container, QWidget* parent);

    void setPosts(const QList<BoardModel>& posts);
    const QList<BoardCard*>& cards() const { return cards_; }
    // Places the cards for the current widths.
    void layoutCards();

signals:
    void tapped(const BoardModel& post);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    state::ProviderContainer& container_;
    QWidget* canvas_;
    QList<BoardCard*> cards_;
};

} // namespace vantorel::board
