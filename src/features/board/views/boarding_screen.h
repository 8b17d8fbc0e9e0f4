#pragma once

#include <QWidget>

namespace vantorel::board {

// The community board, the page of "/board"; a placeholder until the board arrives.
class BoardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit BoardingScreen(QWidget* parent = nullptr);
};

} // namespace vantorel::board
