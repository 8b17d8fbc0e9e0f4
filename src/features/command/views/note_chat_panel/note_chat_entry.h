#pragma once

#include "common/ai_services/chat_response.h"
#include "features/command/view_models/chat/chat_entry.h"
#include "features/command/views/chat/source_pills.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vantorel::rich_text {
class MarkdownView;
}
namespace vantorel::common {
class SourceButton;
}

namespace vantorel::command {

// What an entry of the note chat panel shows besides its own keys: the
// panel's state when it was last drawn.
struct NoteChatEntryContext {
    bool isLast = false;
    // No answer streams: only then are source pills and the answer's buttons shown.
    bool responseComplete = true;
    bool webSearchMode = false;
    // The chat backend's last step while progress is to be shown.
    std::optional<common::ai::ProgressInfo> progress;
    int linkedNotes = 0;
    int linkedCanvases = 0;
    // "에디터에 삽입" is offered: the panel stands beside a note the user may edit.
    bool offersInsertion = false;
    bool generatingMindMap = false;
    // The widest a question's bubble may be (70 % of the window).
    int bubbleMaxWidth = 0;

    bool operator==(const NoteChatEntryContext&) const = default;
};

// What the entry's pills and buttons do. The answer's three buttons get the
// answer's text as stored, before its citations are rewritten.
struct NoteChatEntryActions {
    std::function<void()> openLinkedNotes;
    std::function<void()> openLinkedCanvases;
    std::function<void(const QList<QJsonObject>&)> openPdfChunks;
    SharedPillActions shared;
    std::function<void(const QString&)> insert;
    std::function<void(const QString&)> copy;
    std::function<void(const QString&)> mindMap;
};

// One entry of the panel's conversation: a question's bubble at the right, an
// answer at the left as Markdown with its source pills and, under the last
// one, its buttons; an entry without text only a loading mark. Showing a new
// state builds again only the parts whose inputs changed, so a streamed piece
// lays out only the answer's text.
class NoteChatEntry : public QWidget {
    Q_OBJECT
public:
    explicit NoteChatEntry(NoteChatEntryActions actions, QWidget* parent = nullptr);

    void show(const ChatEntry& entry, const NoteChatEntryContext& context);

    rich_text::MarkdownView* markdown() const { return markdown_; }
    SourcePillRow* sources() const { return sources_; }

private:
    void build(bool human);
    void showSources(const ChatEntry& entry, const NoteChatEntryContext& context);
    void showButtons(const QString& text, const NoteChatEntryContext& context);

    NoteChatEntryActions actions_;
    std::optional<ChatEntry> shown_;
    NoteChatEntryContext context_;
    enum class Kind { none, loading, human, answer } kind_ = Kind::none;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QLabel* bubble_ = nullptr;
    rich_text::MarkdownView* markdown_ = nullptr;
    QVBoxLayout* answerColumn_ = nullptr;
    SourcePillRow* sources_ = nullptr;
    QWidget* buttons_ = nullptr;
    common::SourceButton* loading_ = nullptr;
};

} // namespace vantorel::command
