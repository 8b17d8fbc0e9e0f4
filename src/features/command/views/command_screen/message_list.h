#pragma once

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

namespace vantorel::command {

class ChatAutoScroll;
class CommandScreenState;
class MessageEntry;

// The conversation of the command screen: one entry widget per entry of the
// screen's conversation in a scrolling column (14 left, 20 top, 14 right, 120
// below so the last entry clears the floating input box; 10 between entries).
// A change of the conversation rebuilds only the entries that changed: a
// streamed piece redraws only the last one. The list follows its end
// through ChatAutoScroll as the screen's state asks.
class MessageList : public QScrollArea {
    Q_OBJECT
public:
    explicit MessageList(CommandScreenState& state, QWidget* parent = nullptr);
    ~MessageList() override;

    const QList<MessageEntry*>& entries() const { return entries_; }
    ChatAutoScroll* autoScroll() const { return autoScroll_; }

private:
    void sync();

    CommandScreenState& state_;
    QWidget* column_;
    QVBoxLayout* layout_;
    QList<MessageEntry*> entries_;
    ChatAutoScroll* autoScroll_;
};

} // namespace vantorel::command
