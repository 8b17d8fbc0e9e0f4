#pragma once

#include <QPoint>
#include <QWidget>
#include <functional>

class QFrame;

namespace vantorel::command {

// The options menu of a Recents room: a transparent layer over the whole
// window (a press on it closes the menu) holding a 150-wide dark box with
// "이름 바꾸기" and "삭제하기" (red). Each item runs its action, then the menu
// closes. Placed at the anchor (window coordinates) less 140 to the left,
// moved back inside the window near its right and bottom edges.
class SidebarOptionsMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int boxWidth = 150;

    SidebarOptionsMenu(QWidget* window, QPoint anchor, std::function<void()> onRename, std::function<void()> onDelete);

    // Where the box goes for an anchor in a window of `windowSize`.
    static QPoint boxPosition(QPoint anchor, QSize windowSize);
    QFrame* box() const { return box_; }

signals:
    void closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void close();

    QFrame* box_;
};

} // namespace vantorel::command
