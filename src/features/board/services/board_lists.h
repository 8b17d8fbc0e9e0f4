#pragma once

#include "features/board/models/board_model.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

namespace vantorel::board {

// The six tab labels of the board; the last four are the board names posts store.
const QStringList& tabs();

// The four boards' posts, in the stream's order.
struct BoardLists {
    QList<BoardModel> free, stock, realEstate, boast;

    // Each post to the board whose name equals its board_name exactly;
    // other names go to none.
    static BoardLists sort(const QList<BoardModel>& posts);
    // The board of a tab label (2..5), or of a board name.
    const QList<BoardModel>& of(const QString& boardName) const;
    // The home tab: stock, real estate, the fourth board, free.
    QList<BoardModel> home() const;
};

// Posts whose title, or any operation's insert in its text form (an image's
// address too), contains the query, ignoring case; the query is not empty.
QList<BoardModel> searchPosts(const QList<BoardModel>& posts, const QString& query);

// The first text run of the content, trimmed; empty without one.
QString firstTextLine(const QJsonArray& content);

} // namespace vantorel::board
