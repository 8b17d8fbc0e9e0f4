/*
 * Input flows from the widgets into the state through its setters and onSubmitted, and comes back
 * through the state's signals, which refill the list, ask for a scroll or replace the input text.
 * The list is brought in line with the conversation on each change, so the state stays the one
 * source of the entries. The state is held by reference and must stay alive while the view can
 * take input.
 */
#pragma once

// A bare chat view over a chat state, for tests: the messages as a plain
// list, the input with the chat's keys, and the two mode switches. The chat
// screens' real views build on the same state, scroll follower and keys.

#include "features/command/view_models/chat/chat_view_state.h"
#include "features/command/views/chat/chat_auto_scroll.h"
#include "features/command/views/chat/chat_input_keys.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace vantorel::testing {

class ChatHarnessView : public QWidget {
public:
    explicit ChatHarnessView(command::ChatViewState& state) : state_(state)
    {
        auto* layout = new QVBoxLayout(this);
        list = new QListWidget(this);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list->setWordWrap(true);
        input = new QPlainTextEdit(this);
        web = new QCheckBox(QStringLiteral("웹"), this);
        note = new QCheckBox(QStringLiteral("노트"), this);
        layout->addWidget(list, 1);
        layout->addWidget(web);
        layout->addWidget(note);
        layout->addWidget(input);
        autoScroll = new command::ChatAutoScroll(list->verticalScrollBar(), this);
        const auto lineBreak = state.screen() == command::ChatViewState::Screen::command ? command::ChatInputKeys::LineBreak::atEnd
                                                                                          : command::ChatInputKeys::LineBreak::atCaret;
        // In the panel blank text stops here, so "  " does not reach the state; on the command
        // screen the state gets it. The returned task is dropped, and the answer shows up through
        // the signals.
        new command::ChatInputKeys(input, lineBreak, [this](const QString& text) {
            if (state_.screen() == command::ChatViewState::Screen::panel && text.trimmed().isEmpty())
                return;
            (void)state_.onSubmitted(text);
        });
        QObject::connect(web, &QCheckBox::toggled, &state, &command::ChatViewState::setWebSearchMode);
        QObject::connect(note, &QCheckBox::toggled, &state, &command::ChatViewState::setNoteSearchMode);
        QObject::connect(&state, &command::ChatViewState::changed, this, [this] { rebuild(); });
        QObject::connect(&state, &command::ChatViewState::scrollToBottomRequested, autoScroll,
                         &command::ChatAutoScroll::markNeedsScrollToBottom);
        // An empty text clears the input after a send; a question handed back after a failure
        // fills it again.
        QObject::connect(&state, &command::ChatViewState::inputReplaced, this, [this](const QString& text) {
            input->setPlainText(text);
            input->setFocus();
        });
        // The state may already hold entries, which no signal would announce.
        rebuild();
    }

    QListWidget* list;
    QPlainTextEdit* input;
    QCheckBox* web;
    QCheckBox* note;
    command::ChatAutoScroll* autoScroll;

private:
    // Matches rows to entries by index and touches a row when its text differs, so a streaming
    // answer changes its own row alone. Going from four entries to two first drops rows 3 and 2;
    // takeItem hands over ownership, hence the delete.
    void rebuild()
    {
        const QList<command::ChatEntry>& entries = state_.conversation();
        while (list->count() > entries.size())
            delete list->takeItem(list->count() - 1);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QString text = entries[i].isQuestion() ? entries[i].text(command::ChatEntry::human) : entries[i].text(command::ChatEntry::ai);
            if (i < list->count()) {
                if (list->item(int(i))->text() != text)
                    list->item(int(i))->setText(text);
            } else {
                list->addItem(text);
            }
        }
        autoScroll->scheduleTick();
    }

    command::ChatViewState& state_;
};

} // namespace vantorel::testing
