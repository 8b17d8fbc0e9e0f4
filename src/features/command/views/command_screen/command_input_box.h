#pragma once

#include <QWidget>

class QPushButton;

namespace vantorel::command {

class ChatControls;
class ChatMessageInput;
class ChatSendButton;
class CommandScreenState;
class ModeControlsRow;

// The input box floating over the bottom of the chat: in a narrow window the
// chips of the chosen spaces and web pages, the message input, and the row
// of mode controls with the send button.
class CommandInputBox : public QWidget {
    Q_OBJECT
public:
    CommandInputBox(CommandScreenState& state, ChatControls& controls, QWidget* parent = nullptr);

    void setNarrow(bool narrow);

    ChatMessageInput* input() const { return input_; }
    ChatSendButton* sendButton() const { return send_; }
    ModeControlsRow* modeControls() const { return modes_; }
    QPushButton* spaceChip() const { return spaceChip_; }
    QPushButton* webChip() const { return webChip_; }

    // Sends `text` unless a Shift key is held (Shift+Enter breaks the line instead).
    void handleSubmitted(const QString& text);

    // The chips' texts.
    static QString spaceChipText(int spaces);
    static QString webChipText(int results);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    CommandScreenState& state_;
    bool narrow_ = false;
    QPushButton* spaceChip_;
    QPushButton* webChip_;
    ChatMessageInput* input_;
    ModeControlsRow* modes_;
    ChatSendButton* send_;
};

} // namespace vantorel::command
