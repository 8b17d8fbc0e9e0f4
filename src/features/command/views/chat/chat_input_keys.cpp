/*
 * Filters the key presses of a text input before the input handles them, and decides what Return
 * does. Returning true swallows a press, and returning false leaves it to the input. Text goes out
 * through the send callback.
 */
#include "features/command/views/chat/chat_input_keys.h"

#include "core/log.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

namespace vantorel::command {

ChatInputKeys::ChatInputKeys(QPlainTextEdit* input, LineBreak lineBreak, std::function<void(const QString&)> send)
    : QObject(input), input_(input), lineBreak_(lineBreak), send_(std::move(send))
{
    // The input is also the parent, so the filter is destroyed along with it.
    input->installEventFilter(this);
}

bool ChatInputKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != input_ || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Enter)
        return true; // the keypad's Enter neither sends nor breaks the line
    if (key->key() != Qt::Key_Return)
        return false;
    if (key->isAutoRepeat())
        return true;
    if (key->modifiers().testFlag(Qt::ShiftModifier)) {
        if (lineBreak_ == LineBreak::atCaret)
            return false; // the input puts the line break at the caret itself
        vlog::debug("Shift + Enter pressed");
        QTextCursor cursor(input_->document());
        // Moving without KeepAnchor leaves nothing selected, so the insertion replaces no text.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("\n"));
        input_->setTextCursor(cursor);
        QTimer::singleShot(0, input_, [input = input_] { input->setFocus(); });
        return true;
    }
    // A blank text is not sent, yet the press is still swallowed, so Return adds no line break to
    // it either.
    const QString text = input_->toPlainText();
    if (send_ && !text.trimmed().isEmpty())
        send_(text);
    return true;
}

} // namespace vantorel::command
