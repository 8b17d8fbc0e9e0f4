/*
 * Turns a list of posts into card widgets and places them in equal tiles inside a vertically
 * scrolling canvas. New posts and width changes both end in layoutCards(), which takes one
 * GridGeometry and reads the canvas height and every card's rectangle from it.
 */
#include "features/board/views/board_grid.h"

#include "features/board/views/board_card.h"
#include "features/board/views/board_style.h"

#include <QScrollBar>

namespace vantorel::board {

// Picks the fewest columns whose tiles stay within maxTile, by rounding up. With 1000 available in
// a 1000 px window, width is 980, columns are 1349 / 360 = 3, and each tile is (980 - 20) / 3 =
// 320 wide and 193 high.
GridGeometry GridGeometry::of(int availableWidth, int windowWidth)
{
    const int maxTile = windowWidth > style::wideWindow ? style::tileWidthWide : style::tileWidthNarrow;
    const int width = std::max(1, availableWidth - 2 * style::tileGap);
    GridGeometry g;
    g.columns = std::max(1, (width + 2 * style::tileGap + maxTile - 1) / (maxTile + style::tileGap));
    g.tileWidth = std::max(1, (width - style::tileGap * (g.columns - 1)) / g.columns);
    g.tileHeight = int(g.tileWidth / style::tileRatio);
    return g;
}

QRect GridGeometry::tile(int index) const
{
    const int row = index / columns;
    const int column = index % columns;
    return {style::tileGap + column * (tileWidth + style::tileGap), style::tileGap + row * (tileHeight + style::tileGap),
            tileWidth, tileHeight};
}

int GridGeometry::height(int count) const
{
    // Rounds up, so 7 posts in 3 columns need 3 rows; no posts leave just the top gap.
    const int rows = (count + columns - 1) / columns;
    return style::tileGap + rows * (tileHeight + style::tileGap);
}

BoardGrid::BoardGrid(state::ProviderContainer& container, QWidget* parent) : QScrollArea(parent), container_(container)
{
    setObjectName(QStringLiteral("boardGrid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_ = new QWidget;
    setWidget(canvas_);
    setWidgetResizable(false);
}

void BoardGrid::setPosts(const QList<BoardModel>& posts)
{
    // Deferred deletion keeps a card alive while its own signal may still be running.
    for (BoardCard* card : cards_)
        card->deleteLater();
    cards_.clear();
    cards_.reserve(posts.size());
    for (const BoardModel& post : posts) {
        auto* card = new BoardCard(container_, post, canvas_);
        connect(card, &BoardCard::tapped, this, &BoardGrid::tapped);
        card->show();
        cards_.append(card);
    }
    layoutCards();
}

void BoardGrid::layoutCards()
{
    const int available = viewport()->width();
    const GridGeometry g = GridGeometry::of(available, window()->width());
    canvas_->resize(available, g.height(int(cards_.size())));
    for (int i = 0; i < cards_.size(); ++i)
        cards_[i]->setGeometry(g.tile(i));
}

void BoardGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    layoutCards();
}

} // namespace vantorel::board
