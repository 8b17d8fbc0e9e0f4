/*
 * Keeps a scrolling column of entry widgets in step with the conversation held by the screen's
 * state. The state's change signal runs one sync pass, which trims surplus widgets from the end
 * and then walks the conversation by index. Widgets and entries are matched by position alone. A
 * pass ends by scheduling a tick of the auto scroller, which the state marks separately when it
 * wants the end in view.
 */
#include "features/command/views/command_screen/message_list.h"

#include "features/command/view_models/command_screen_state.h"
#include "features/command/views/chat/chat_auto_scroll.h"
#include "features/command/views/command_screen/message_entry.h"

#include <QScrollBar>
#include <QVBoxLayout>

namespace vantorel::command {

namespace {
constexpr int paddingLeft = 14;
constexpr int paddingTop = 20;
constexpr int paddingRight = 14;
// Room below the last entry for the floating input box.
constexpr int paddingBottom = 120;
constexpr int entryGap = 10;
} // namespace

MessageList::MessageList(CommandScreenState& state, QWidget* parent) : QScrollArea(parent), state_(state)
{
    setObjectName(QStringLiteral("messageList"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column_ = new QWidget(this);
    column_->setObjectName(QStringLiteral("messageColumn"));
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(paddingLeft, paddingTop, paddingRight, paddingBottom);
    layout_->setSpacing(entryGap);
    // The stretch stays the last item: sync inserts entry i at layout index i, in front of it, so
    // a short conversation sits at the top.
    layout_->addStretch();
    setWidget(column_);

    autoScroll_ = new ChatAutoScroll(verticalScrollBar(), this);
    connect(&state_, &ChatViewState::scrollToBottomRequested, autoScroll_, &ChatAutoScroll::markNeedsScrollToBottom);
    connect(&state_, &ChatViewState::changed, this, &MessageList::sync);
    // Shows what the state already holds, since no signal will come for it.
    sync();
}

MessageList::~MessageList() = default;

void MessageList::sync()
{
    const QList<ChatEntry>& conversation = state_.conversation();
    const qsizetype count = conversation.size();
    while (entries_.size() > count) {
        MessageEntry* gone = entries_.takeLast();
        // Leaves the layout at once, so layout indexes keep matching entries_ while the widget
        // itself waits for deletion.
        layout_->removeWidget(gone);
        gone->deleteLater();
    }
    for (qsizetype i = 0; i < count; ++i) {
        // When a fourth entry joins three, index 2 stops being last and is set again despite its
        // unchanged text, then index 3 is created.
        const bool last = i == count - 1;
        if (i == entries_.size()) {
            auto* entry = new MessageEntry(state_, column_);
            layout_->insertWidget(int(i), entry);
            entries_.append(entry);
            entry->setEntry(conversation[i], last);
            continue;
        }
        MessageEntry* entry = entries_[i];
        // Only what changed is touched: a streamed piece reaches the last entry alone.
        if (entry->isLast() != last || !(entry->entry() == conversation[i]))
            entry->setEntry(conversation[i], last);
        else if (last)
            entry->refreshActions();
    }
    autoScroll_->scheduleTick();
}

} // namespace vantorel::command
