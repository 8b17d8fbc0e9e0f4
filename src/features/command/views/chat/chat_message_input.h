#pragma once

#include <QPlainTextEdit>
#include <QToolButton>

namespace vantorel::command {

class ChatInputKeys;

// The message input of a chat view: grows from one to five lines, then
// scrolls. Enter (the main Return key) sends the text when its trimmed form
// is not empty; Shift+Enter appends one line break at the end with the caret
// there; the keypad's Enter and held-down repeats do nothing. While an answer
// streams nothing is sent (the text stays).
class ChatMessageInput : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int minLines = 1;
    static constexpr int maxLines = 5;

    explicit ChatMessageInput(QWidget* parent = nullptr);

    // The text, untrimmed, can be sent: its trimmed form is not empty and no answer streams.
    bool canSend() const;
    void setStreaming(bool streaming);
    bool isStreaming() const { return streaming_; }
    // Sends as Enter does: emits submitted() with the untrimmed text when it can.
    void submit();

    // The number of lines the input shows now (1 to 5).
    int visibleLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The text to send; the view clears the input when it takes it.
    void submitted(const QString& text);
    void canSendChanged(bool canSend);

private:
    void updateHeight();
    void updateCanSend();

    ChatInputKeys* keys_;
    bool streaming_ = false;
    bool canSend_ = false;
    int lines_ = 1;
};

// The send button beside a message input: active exactly when the input can
// send; a click sends the input's text.
class ChatSendButton : public QToolButton {
    Q_OBJECT
public:
    ChatSendButton(ChatMessageInput* input, QWidget* parent = nullptr);
};

} // namespace vantorel::command
