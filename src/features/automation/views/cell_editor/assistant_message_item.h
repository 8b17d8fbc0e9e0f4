#pragma once

#include "common/ai_services/chat_response.h"
#include "features/automation/view_models/assistant/enhanced_chat_drawer_state.h"
#include "features/command/view_models/chat/chat_entry.h"

#include <QWidget>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vantorel::rich_text {
class MarkdownView;
}

namespace vantorel::automation {

// One entry of the drawer's conversation: a system line (with the buttons of
// a pending run), a question bubble, the waiting indicator of an answer, or
// the answer as Markdown with its source pills and, under the last answer,
// its copy and mind-map buttons.
class AssistantMessageItem : public QWidget {
    Q_OBJECT
public:
    // What the item shows beyond its entry.
    struct Situation {
        bool isLast = false;
        bool isResponseComplete = true;
        bool isAnswerInProgress = false; // this entry is the answer on its way
        bool isWebSearchMode = false;
        bool showProgress = false;
        std::optional<common::ai::ProgressInfo> progress;
        bool isGeneratingMindMap = false;
        const assistant::PendingRun* pending = nullptr;
    };

    explicit AssistantMessageItem(QWidget* parent = nullptr);

    void show(const command::ChatEntry& entry, const Situation& situation);
    const command::ChatEntry& entry() const { return entry_; }
    rich_text::MarkdownView* markdown() const { return markdown_; }

signals:
    void runPendingRequested(int id);
    void skipPendingRequested(int id);
    void copyRequested(const QString& text);
    void mindMapRequested(const QString& text);
    void notesRequested(const notes::ChatResponseWithNotes& notes);
    void sourcesRequested(const common::ai::ChatResponse& sources);

private:
    enum class Kind { none, system, human, waiting, answer };
    void rebuild(Kind kind);
    void showSystem(const Situation& situation);
    void showAnswer(const Situation& situation);
    void clearFooter();

    Kind kind_ = Kind::none;
    command::ChatEntry entry_;
    QVBoxLayout* column_;
    QWidget* body_ = nullptr;
    QLabel* text_ = nullptr;
    rich_text::MarkdownView* markdown_ = nullptr;
    QWidget* footer_ = nullptr; // pills, buttons or the waiting indicator
    QString footerKey_;         // what the footer shows
};

} // namespace vantorel::automation
