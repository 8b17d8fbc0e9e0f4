/*
 * Draws one entry of a conversation as a question's bubble, an answer with its sources and
 * buttons, or a loading mark while there is no text. show() is the way in: it derives the kind,
 * has build() make a new body when the kind differs from the last one, then compares the new entry
 * and context with those kept from the previous call. Only the parts whose inputs differ are
 * filled again. The answer's buttons read the kept entry when clicked, so they act on its newest
 * text without being rebuilt for each streamed piece.
 */
#include "features/command/views/note_chat_panel/note_chat_entry.h"

#include "common/rich_text/markdown_link_pill.h"
#include "common/rich_text/markdown_view.h"
#include "common/sources/source_button.h"
#include "common/theme/app_icons.h"
#include "common/widgets/custom_loading_indicator.h"
#include "features/command/view_models/chat/chat_citations.h"
#include "features/command/views/note_chat_panel/note_chat_panel_style.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vantorel::command {

namespace icons = common::icons;
namespace style = note_chat_style;

namespace {

constexpr int kBubblePadding = 2 * 14 + 4; // its padding either side, and room for rounding

// What the source row is drawn from.
struct SourceInputs {
    // Whether the row appears at all; the counts below are compared even while it is hidden.
    bool shown;
    int notes;
    bool web;
    qsizetype pdf;
    int linkedNotes;
    int linkedCanvases;
    bool operator==(const SourceInputs&) const = default;
};

// An entry without notes counts as 0. Linked notes and canvases never make the row appear by
// themselves: with 3 linked notes but no referenced note, web source or PDF passage, shown stays
// false.
SourceInputs sourceInputs(const ChatEntry& entry, const NoteChatEntryContext& context)
{
    const std::optional<notes::ChatResponseWithNotes> notes = entry.notes();
    // shown starts as false because it depends on web and pdf, which this same initializer fills.
    SourceInputs in{false,
                    notes ? int(notes->notes.size()) : 0,
                    hasWebSources(entry),
                    entry.pdfChunks().size(),
                    context.linkedNotes,
                    context.linkedCanvases};
    // Only an answer with sources of its own, and only while nothing streams.
    in.shown = context.responseComplete && (hasReferencedNotes(entry) || in.web || in.pdf > 0);
    return in;
}

// What the buttons under the last answer are drawn from.
struct ButtonInputs {
    bool isLast;
    bool responseComplete;
    std::optional<common::ai::ProgressInfo> progress;
    bool offersInsertion;
    bool generatingMindMap;
    bool operator==(const ButtonInputs&) const = default;
};

// Takes over only the fields the buttons depend on, so a new bubble width or a changed number of
// linked notes leaves the buttons as they are.
ButtonInputs buttonInputs(const NoteChatEntryContext& c)
{
    return {c.isLast, c.responseComplete, c.progress, c.offersInsertion, c.generatingMindMap};
}

} // namespace

// Makes only an empty column. The body comes with the first show(), whose kind always differs from
// Kind::none.
NoteChatEntry::NoteChatEntry(NoteChatEntryActions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("noteChatEntry"));
    // As tall as its content: the list's room below the entries stays below them.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
}

// Replaces the whole body with an empty one for kind_, which show() must have set before. human
// matters only when the kind is not loading.
void NoteChatEntry::build(bool human)
{
    if (body_)
        body_->deleteLater();
    // These widgets live inside the old body and go with it, so every pointer is cleared at once.
    // Otherwise showSources() or showButtons() would later use a widget that has been deleted.
    bubble_ = nullptr;
    markdown_ = nullptr;
    answerColumn_ = nullptr;
    sources_ = nullptr;
    buttons_ = nullptr;
    loading_ = nullptr;
    body_ = new QWidget(this);
    auto* line = new QHBoxLayout(body_);
    line->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(body_);
    if (kind_ == Kind::loading) {
        loading_ = new common::SourceButton({.isLoading = true});
        loading_->setObjectName(QStringLiteral("noteChatLoading"));
        line->addWidget(loading_);
        line->addStretch();
        return;
    }
    if (human) {
        // The stretch comes first and pushes the bubble to the right; the loading mark and the
        // answer have theirs behind them.
        line->addStretch();
        bubble_ = new QLabel;
        bubble_->setObjectName(QStringLiteral("noteChatQuestion"));
        bubble_->setWordWrap(true);
        // Without this QLabel guesses the format, and a question containing tags would be drawn as
        // rich text instead of as typed.
        bubble_->setTextFormat(Qt::PlainText);
        bubble_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        bubble_->setMinimumWidth(style::bubbleMinWidth);
        QFont font = bubble_->font();
        font.setPixelSize(style::bodySize);
        bubble_->setFont(font);
        bubble_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 20px; padding: 10px 14px; }")
                                   .arg(style::css(style::text), style::css(style::humanBubble)));
        line->addWidget(bubble_);
        return;
    }
    auto* answer = new QWidget;
    answer->setObjectName(QStringLiteral("noteChatAnswer"));
    answer->setMaximumWidth(style::answerMaxWidth);
    // Holds the text at index 0, then the source row and the buttons as they are added.
    answerColumn_ = new QVBoxLayout(answer);
    answerColumn_->setContentsMargins(0, 0, 0, 0);
    answerColumn_->setSpacing(8);
    rich_text::MarkdownStyle look;
    look.bodySize = style::bodySize;
    look.headingSizes = style::headingSizes;
    look.textColor = style::text;
    markdown_ = new rich_text::MarkdownView(answer, look);
    markdown_->setObjectName(QStringLiteral("noteChatAnswerText"));
    QFont pillFont = font();
    pillFont.setPixelSize(12);
    pillFont.setWeight(QFont::DemiBold);
    markdown_->setLinkRenderer(rich_text::MarkdownLinkPill::buildGenerator(this, style::at(style::accent, 0.12), style::bannerText, pillFont));
    answerColumn_->addWidget(markdown_);
    line->addWidget(answer, 1);
    line->addStretch(0);
}

// Text decides before the role does: an empty question or answer is Kind::loading. The first piece
// of a streamed answer therefore changes the kind and builds a new body once, and later pieces
// only replace the Markdown.
void NoteChatEntry::show(const ChatEntry& entry, const NoteChatEntryContext& context)
{
    const bool human = entry.isQuestion();
    const QString text = entry.text(human ? ChatEntry::human : ChatEntry::ai);
    const Kind kind = text.isEmpty() ? Kind::loading : human ? Kind::human : Kind::answer;
    const bool fresh = kind != kind_;
    if (fresh) {
        kind_ = kind;
        build(human);
    }
    // A new body is empty, so there is nothing to compare with and each part gets filled. The
    // copies must be taken before shown_ and context_ are overwritten below.
    const std::optional<ChatEntry> before = fresh ? std::nullopt : shown_;
    const NoteChatEntryContext previous = context_;
    shown_ = entry;
    context_ = context;
    switch (kind) {
    // The kind computed above is never none; this case only completes the switch.
    case Kind::none:
        return;
    case Kind::loading:
        // Web-search progress while the chat backend reports it.
        loading_->setFields({.isLoading = true, .isWebSearch = context.webSearchMode, .progress = context.progress});
        return;
    case Kind::human:
        // Only the text is compared here. The width below is worked out on each call, because the
        // widest allowed follows the window even when the text stays the same.
        if (!before || before->text(ChatEntry::human) != text)
            bubble_->setText(text);
        {
            // As wide as its longest line (wrapping only past the widest it may be).
            const int widest = std::max(style::bubbleMinWidth, context.bubbleMaxWidth);
            // Measures with the font set in build(); each typed line counts by itself, as a line
            // break ends it.
            const QFontMetrics metrics(bubble_->font());
            int line = 0;
            for (const QString& part : text.split(QLatin1Char('\n')))
                line = std::max(line, metrics.horizontalAdvance(part));
            // widest is at least bubbleMinWidth, even if the panel passes 0 or less, which
            // std::clamp below needs for its bounds. With widest at 600, a line of 200 pixels
            // gives a minimum of 200 + 32 = 232 and no wrapping, while one of 580 needs 612, so
            // the minimum is 600 and the text wraps.
            bubble_->setMaximumWidth(widest);
            bubble_->setMinimumWidth(std::clamp(line + kBubblePadding, style::bubbleMinWidth, widest));
            bubble_->setWordWrap(line + kBubblePadding > widest);
        }
        return;
    case Kind::answer:
        // The citations are rewritten only for display; shown_ keeps the stored text, which the
        // buttons pass on.
        if (!before || before->text(ChatEntry::ai) != text)
            markdown_->setMarkdown(rewriteArticleCitations(text));
        if (!before || sourceInputs(*before, previous) != sourceInputs(entry, context))
            showSources(entry, context);
        if (!before || buttonInputs(previous) != buttonInputs(context))
            showButtons(text, context);
        return;
    }
}

// Drops the old row and builds a new one, or leaves sources_ null when nothing is to be shown.
void NoteChatEntry::showSources(const ChatEntry& entry, const NoteChatEntryContext& context)
{
    if (sources_)
        sources_->deleteLater();
    sources_ = nullptr;
    const SourceInputs in = sourceInputs(entry, context);
    if (!in.shown)
        return;
    sources_ = new SourcePillRow;
    sources_->setObjectName(QStringLiteral("noteChatSources"));
    // The actions read the entry when tapped, so a later state of it is the one opened.
    if (context.linkedNotes > 0)
        sources_->addPill(style::linkedNotes, icons::material::menuBook, QStringLiteral("노트 보기 (%1)").arg(context.linkedNotes), [this] {
            if (actions_.openLinkedNotes)
                actions_.openLinkedNotes();
        });
    sources_->addSharedPills(entry, actions_.shared);
    if (in.pdf > 0)
        sources_->addPill(style::pdfChunks, icons::material::pictureAsPdf, QStringLiteral("청크 확인하기"), [this] {
            // Reads shown_ at the tap, so the passages are those of the latest state even if their
            // number, and so the row, did not change.
            if (actions_.openPdfChunks && shown_)
                actions_.openPdfChunks(shown_->pdfChunks());
        });
    if (context.linkedCanvases > 0)
        sources_->addPill(style::diagrams, icons::material::accountTree, QStringLiteral("다이어그램 보기 (%1)").arg(context.linkedCanvases), [this] {
            if (actions_.openLinkedCanvases)
                actions_.openLinkedCanvases();
        });
    // Under the text, above the buttons.
    answerColumn_->insertWidget(1, sources_);
}

// Builds nothing under an earlier answer, a loading mark under the last one while it streams, and
// the real buttons once the response is complete.
void NoteChatEntry::showButtons(const QString& text, const NoteChatEntryContext& context)
{
    (void)text;
    if (buttons_)
        buttons_->deleteLater();
    buttons_ = nullptr;
    if (!context.isLast)
        return;
    buttons_ = new QWidget;
    buttons_->setObjectName(QStringLiteral("noteChatAnswerButtons"));
    auto* line = new QHBoxLayout(buttons_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    // Appended at the end while the source row is inserted at index 1, so the row stays above the
    // buttons whichever of the two is rebuilt.
    answerColumn_->addWidget(buttons_);
    if (!context.responseComplete) {
        auto* loading = new common::SourceButton({.isLoading = true, .progress = context.progress});
        loading->setObjectName(QStringLiteral("noteChatAnswerLoading"));
        line->addWidget(loading);
        line->addStretch();
        return;
    }
    // Captures the entry widget and not the text, so a click gets the answer as it stands then.
    const auto answerText = [this] { return shown_ ? shown_->text(ChatEntry::ai) : QString(); };
    if (context.offersInsertion) {
        QToolButton* insert = style::iconButton(icons::material::editNote, style::iconGrey, QStringLiteral("에디터에 삽입"), QStringLiteral("noteChatInsert"));
        connect(insert, &QToolButton::clicked, this, [this, answerText] {
            if (actions_.insert)
                actions_.insert(answerText());
        });
        line->addWidget(insert);
    }
    QToolButton* copy = style::iconButton(icons::material::contentCopy, style::iconGrey, QStringLiteral("복사하기"), QStringLiteral("noteChatCopy"));
    connect(copy, &QToolButton::clicked, this, [this, answerText] {
        if (actions_.copy)
            actions_.copy(answerText());
    });
    line->addWidget(copy);
    // The busy button keeps the object name and tooltip of the active one. It is disabled and has
    // no click handler, so no second mind map can be asked for from here meanwhile.
    if (context.generatingMindMap) {
        // Inactive, a small grey circle in place of its icon.
        auto* busy = new QToolButton;
        busy->setObjectName(QStringLiteral("noteChatMindMap"));
        busy->setToolTip(QStringLiteral("마인드맵으로 보기"));
        busy->setEnabled(false);
        busy->setAutoRaise(true);
        auto* spinnerLine = new QHBoxLayout(busy);
        spinnerLine->setContentsMargins(4, 4, 4, 4);
        spinnerLine->addWidget(new common::CustomLoadingIndicator(14, style::iconGrey), 0, Qt::AlignCenter);
        busy->setFixedSize(28, 28);
        line->addWidget(busy);
    } else {
        QToolButton* mindMap = style::iconButton(icons::material::accountTree, style::iconGrey, QStringLiteral("마인드맵으로 보기"), QStringLiteral("noteChatMindMap"));
        connect(mindMap, &QToolButton::clicked, this, [this, answerText] {
            if (actions_.mindMap)
                actions_.mindMap(answerText());
        });
        line->addWidget(mindMap);
    }
    line->addStretch();
}

} // namespace vantorel::command
