#pragma once

#include <QObject>
#include <functional>

class QPlainTextEdit;

namespace vantorel::command {

// Enter in a chat's message input sends; Shift+Enter adds a line break. Shift
// is read from the key event itself, so a Shift released while the input had
// no focus cannot leave Enter stuck. On the command screen the line break goes
// to the end of the text (caret after it); in the panel it goes at the caret.
class ChatInputKeys : public QObject {
    Q_OBJECT
public:
    enum class LineBreak { atEnd, atCaret };

    // `send` gets the input's text on Enter; the filter sits on `input`.
    ChatInputKeys(QPlainTextEdit* input, LineBreak lineBreak, std::function<void(const QString&)> send);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* input_;
    LineBreak lineBreak_;
    std::function<void(const QString&)> send_;
};

} // namespace vantorel::command
