/*
 * Provides a chat's text input, which sizes itself to its content, and the send button tied to it.
 * Enter and the button both end in submit(), which emits the text only when canSend() allows it.
 * Text edits and streaming changes pass through updateCanSend(), whose signal keeps the button's
 * enabled state in step, while changes of the document's size drive the height.
 */
#include "features/command/views/chat/chat_message_input.h"

#include "common/theme/app_icons.h"
#include "common/theme/app_theme.h"
#include "features/command/views/chat/chat_input_keys.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>

namespace vantorel::command {

namespace colors = common::themecolors;

ChatMessageInput::ChatMessageInput(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chatMessageInput"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The text handed over is ignored: submit() reads it again and adds the streaming check, which
    // the key filter knows nothing about.
    keys_ = new ChatInputKeys(this, ChatInputKeys::LineBreak::atEnd, [this](const QString&) { submit(); });
    // The document's size also changes when a new width wraps the lines differently, so the height
    // follows that as well as typing.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { updateHeight(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] { updateCanSend(); });
    updateHeight();
}

bool ChatMessageInput::canSend() const { return !streaming_ && !toPlainText().trimmed().isEmpty(); }

void ChatMessageInput::setStreaming(bool streaming)
{
    if (streaming_ == streaming)
        return;
    streaming_ = streaming;
    updateCanSend();
}

void ChatMessageInput::submit()
{
    if (canSend())
        emit submitted(toPlainText());
}

int ChatMessageInput::visibleLines() const { return lines_; }

void ChatMessageInput::updateCanSend()
{
    const bool now = canSend();
    // Only a change is announced: going from "a" to "ab" emits nothing, while clearing the text
    // emits false.
    if (now == canSend_)
        return;
    canSend_ = now;
    emit canSendChanged(now);
}

// The height of `lines` lines of text with the document's margins and the frame.
static int heightFor(const QPlainTextEdit& edit, int lines)
{
    // With a line spacing of 16, a document margin of 4 and no frame, five lines need 5 * 16 + 2 *
    // 4 = 88 pixels.
    const int margin = int(edit.document()->documentMargin());
    return lines * edit.fontMetrics().lineSpacing() + 2 * margin + 2 * edit.frameWidth();
}

void ChatMessageInput::updateHeight()
{
    // The plain-text layout measures its height in lines, wrapped lines included.
    const int lines = std::clamp(int(document()->documentLayout()->documentSize().height()), minLines, maxLines);
    // Seven lines are shown as five with the scroll bar allowed; an empty document still gets one
    // line.
    const bool scrolls = document()->documentLayout()->documentSize().height() > maxLines;
    setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The height is compared too, since a different font changes it while the line count stays the
    // same. The test also ends the recursion if resizing causes another size change.
    if (lines != lines_ || height() != heightFor(*this, lines)) {
        lines_ = lines;
        setFixedHeight(heightFor(*this, lines));
        updateGeometry();
    }
    if (scrolls)
        ensureCursorVisible();
}

QSize ChatMessageInput::sizeHint() const { return {QPlainTextEdit::sizeHint().width(), heightFor(*this, lines_)}; }

QSize ChatMessageInput::minimumSizeHint() const { return {QPlainTextEdit::minimumSizeHint().width(), heightFor(*this, minLines)}; }

ChatSendButton::ChatSendButton(ChatMessageInput* input, QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("chatSendButton"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setIcon(common::icons::icon(common::icons::material::arrowUpward, colors::blue, colors::grey));
    setIconSize({20, 20});
    // Set once by hand, because canSendChanged reports only later changes.
    setEnabled(input->canSend());
    connect(input, &ChatMessageInput::canSendChanged, this, &QWidget::setEnabled);
    connect(this, &QToolButton::clicked, input, &ChatMessageInput::submit);
}

} // namespace vantorel::command
