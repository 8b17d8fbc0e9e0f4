#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QPropertyAnimation;
class QScrollBar;

namespace vantorel::command {

// Keeps a chat's message list at its end while an answer grows, but only while
// the user has not scrolled away: within 80 px of the end the list follows;
// further up it stays, unless a request is forced (a new question, a room
// chosen). A request runs at least six steps, one after each layout pass
// (a zero timer, which fires after the views' own delayed layout); each jumps to the end, the last two animate over 220 ms;
// the steps stop once the list is within 1 px of its end, or when the user
// scrolls more than 80 px away from it meanwhile.
class ChatAutoScroll : public QObject {
    Q_OBJECT
public:
    static constexpr int stickinessPx = 80;
    static constexpr int minimumSteps = 6;
    static constexpr int animationMs = 220;

    // Follows the vertical scroll bar of the message list.
    explicit ChatAutoScroll(QScrollBar* bar, QObject* parent = nullptr);

    void markNeedsScrollToBottom(bool animated = true, bool force = false);
    // Arms one step after the next layout pass when steps are left (each rebuild of the view calls it).
    void scheduleTick();

    bool stickToBottom() const { return stickToBottom_; }
    int ticksLeft() const { return ticksLeft_; }

private:
    void onScrolled();
    void step();
    void afterMove();

    QPointer<QScrollBar> bar_;
    QPointer<QPropertyAnimation> animation_;
    QTimer nextFrame_;
    bool stickToBottom_ = true;
    int ticksLeft_ = 0;
    bool scheduled_ = false;
    bool animated_ = true;
    bool force_ = false;
    bool moving_ = false; // our own moves are not the user's scrolling
};

} // namespace vantorel::command
