#pragma once

#include <QObject>
#include <functional>

class QPlainTextEdit;

namespace vantorel::command {

// Enter (the main Return key) in a chat's message input sends the untrimmed
// text when its trimmed form is not empty; Shift+Enter adds a line break. The
// input's own handling of Return is swallowed, and so are the keypad's Enter
// and held-down repeats, so that a sent question leaves the input as the view
// sets it and Shift+Enter adds exactly one line break. Shift is read from the
// key event itself, so a Shift released while the input had no focus cannot
// leave Enter stuck. With atEnd the line break goes to the end of the text
// (caret after it); with atCaret the input puts it at the caret.
class ChatInputKeys : public QObject {
    Q_OBJECT
public:
    enum class LineBreak { atEnd, atCaret };

    // `send` gets the input's text on Enter (never a blank one); the filter sits on `input`.
    ChatInputKeys(QPlainTextEdit* input, LineBreak lineBreak, std::function<void(const QString&)> send);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* input_;
    LineBreak lineBreak_;
    std::function<void(const QString&)> send_;
};

} // namespace vantorel::command
