#pragma once

#include "features/command/view_models/chat/chat_entry.h"

#include "common/ai_services/chat_response.h"

#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vantorel::common {
class SourceButton;
}
namespace vantorel::rich_text {
class MarkdownView;
}

namespace vantorel::command {

class CommandScreenState;

// One entry of the command screen's conversation. A question: its text in a
// light grey card on the right (50 to 0.7 × window width wide). An answer: the
// logo beside the "Thinking..." box (when there is thinking), the answer as
// Markdown with link pills (body 16, headings 24/22/20/18/16/16), "참조된 노트 N개"
// and the "출처확인하기" source button when it has notes or pages, and under the
// last answer the copy and mind-map actions, or the waiting indicator while it
// streams. The last answer without text yet is only the waiting indicator.
// At most 800 wide, 20 of margin at the sides, 16 above and below.
class MessageEntry : public QWidget {
    Q_OBJECT
public:
    MessageEntry(CommandScreenState& state, QWidget* parent = nullptr);

    // Shows `entry`; `last` when it is the conversation's last. Only the parts
    // that changed are touched: more answer text re-lays only its Markdown's last block.
    void setEntry(const ChatEntry& entry, bool last);
    const ChatEntry& entry() const { return entry_; }
    bool isLast() const { return last_; }

    // The answer's Markdown view (null for a question or the waiting indicator).
    rich_text::MarkdownView* markdownView() const { return markdown_; }

    // The last answer's actions follow the screen: copy and mind map once it is
    // complete (the mind map disabled while one is made), the waiting indicator before.
    void refreshActions();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Kind { none, waiting, question, answer };
    static Kind kindOf(const ChatEntry& entry, bool last);

    void rebuild();
    void updateAnswer(const ChatEntry& previous);
    void updateSources();
    common::SourceButton* waitingIndicator(bool withState, QWidget* parent);
    // The fields of the waiting indicator as the screen stands.
    struct Waiting {
        bool webSearch = false;
        std::optional<common::ai::ProgressInfo> progress;
        bool operator==(const Waiting&) const = default;
    };
    Waiting waitingNow(bool withState) const;
    QWidget* buildQuestion(const QString& text);
    QWidget* buildAnswer();
    QWidget* buildThinking(const QString& thinking);
    void copyAnswer();
    void showNotes();
    void showPages();
    void makeMindMap();

    CommandScreenState& state_;
    ChatEntry entry_;
    bool last_ = false;
    Kind kind_ = Kind::none;
    QVBoxLayout* layout_;
    QWidget* body_ = nullptr;
    rich_text::MarkdownView* markdown_ = nullptr;
    QWidget* thinkingBox_ = nullptr;
    QLabel* thinkingText_ = nullptr;
    QWidget* notesButton_ = nullptr;
    common::SourceButton* sourceButton_ = nullptr;
    QWidget* sources_ = nullptr;
    QVBoxLayout* answerColumn_ = nullptr;
    QLabel* questionText_ = nullptr;
    QWidget* questionCard_ = nullptr;
    QWidget* actions_ = nullptr;
    QToolButton* mindMapButton_ = nullptr;
    common::SourceButton* waiting_ = nullptr;
    Waiting waitingShown_;
    // What the action row shows: 0 none, 1 waiting, 2 copy and mind map (3 while a map is made).
    int actionsShown_ = 0;
};

} // namespace vantorel::command
