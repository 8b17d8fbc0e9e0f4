/*
 * Draws one entry of the assistant conversation as a body with an optional footer below it. show()
 * takes the entry and its situation, picks a kind, has rebuild() replace the body when the kind
 * differs, and updates the text in place otherwise. It then compares a key built from the
 * situation with the stored one and remakes the footer when they differ. Presses leave the item as
 * signals, so running, skipping, copying and opening sources happen elsewhere, and a changed state
 * comes back through another show().
 */
#include "features/automation/views/cell_editor/assistant_message_item.h"

#include "common/rich_text/markdown_link_pill.h"
#include "common/rich_text/markdown_view.h"
#include "common/sources/source_button.h"
#include "common/widgets/custom_loading_indicator.h"
#include "features/automation/views/cell_editor/assistant_style.h"
#include "features/command/views/chat/source_pills.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;
namespace look = style::assistant;
using assistant::EnhancedChatDrawerState;
using assistant::PendingRun;
using command::ChatEntry;

namespace {

// Makes a filled button for a pending run. The parent owns it, so it goes away together with the
// footer it sits in.
QPushButton* runButton(const QString& name, const QString& text, const QColor& color, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 4px 12px; "
                                         "font-size: 12px; }")
                              .arg(style::css(color)));
    return button;
}

QToolButton* iconButton(const QString& name, const QString& tooltip, const icons::Glyph& glyph, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setIcon(icons::icon(glyph, look::mutedText));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Gives the label for a run that is no longer waiting. A waiting run yields an empty string
// because showSystem() offers buttons for it instead. The switch has no default label, so a
// compiler with switch warnings on can point out a status added later.
QString statusText(PendingRun::Status status)
{
    switch (status) {
    case PendingRun::Status::running:
        return QStringLiteral("실행 중...");
    case PendingRun::Status::done:
        return QStringLiteral("실행됨");
    case PendingRun::Status::skipped:
        return QStringLiteral("건너뜀");
    case PendingRun::Status::waiting:
        break;
    }
    return {};
}

} // namespace

// Sets up just the empty column; body and footer are added to it by show().
AssistantMessageItem::AssistantMessageItem(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("assistantMessage"));
    // As tall as its content: the list's own stretch takes the room below.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 4, 0, 4);
    column_->setSpacing(6);
}

// Replaces the body with one for the given kind, still without text; show() fills it in
// afterwards. The waiting kind matches no branch and gets no body, as its animation lives in the
// footer.
void AssistantMessageItem::rebuild(Kind kind)
{
    // Deleting the body also deletes the label inside it, and for an answer the body is the
    // markdown view itself. All three pointers must therefore be reset together, or show() would
    // write to a deleted widget.
    delete body_;
    body_ = nullptr;
    text_ = nullptr;
    markdown_ = nullptr;
    // The old footer has to go before the new body is added: widgets are appended to the column,
    // so a remaining footer would end up above the body.
    clearFooter();
    footerKey_.clear();
    kind_ = kind;
    if (kind == Kind::system) {
        body_ = new QWidget(this);
        body_->setObjectName(QStringLiteral("systemLine"));
        body_->setAttribute(Qt::WA_StyledBackground);
        // The selector names this one widget, so the background and rounding don't spread to the
        // label inside.
        body_->setStyleSheet(QStringLiteral("QWidget#systemLine { background: %1; border-radius: 6px; }").arg(style::css(look::systemTint, 0.6)));
        auto* box = new QVBoxLayout(body_);
        box->setContentsMargins(10, 6, 10, 6);
        text_ = new QLabel(body_);
        text_->setObjectName(QStringLiteral("systemText"));
        text_->setWordWrap(true);
        // Plain text keeps QLabel from detecting markup, so tags in an entry appear as typed.
        text_->setTextFormat(Qt::PlainText);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text_->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-style: italic;").arg(style::css(look::mutedText)).arg(look::systemTextPx));
        box->addWidget(text_);
        column_->addWidget(body_);
    } else if (kind == Kind::human) {
        body_ = new QWidget(this);
        auto* row = new QHBoxLayout(body_);
        // The left margin and the stretch push the bubble to the right edge.
        row->setContentsMargins(40, 0, 0, 0);
        row->addStretch();
        text_ = new QLabel(body_);
        text_->setObjectName(QStringLiteral("humanText"));
        text_->setWordWrap(true);
        text_->setTextFormat(Qt::PlainText);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 12px; padding: 8px 12px; font-size: %2px; }")
                                 .arg(style::css(look::humanBubble))
                                 .arg(look::bodyTextPx));
        row->addWidget(text_);
        column_->addWidget(body_);
    } else if (kind == Kind::answer) {
        rich_text::MarkdownStyle markdownStyle;
        markdownStyle.bodySize = look::bodyTextPx;
        markdownStyle.textColor = Qt::white;
        markdown_ = new rich_text::MarkdownView(this, markdownStyle);
        markdown_->setObjectName(QStringLiteral("answerMarkdown"));
        QFont pillFont = font();
        pillFont.setWeight(QFont::DemiBold);
        QColor pillBackground = Qt::white;
        pillBackground.setAlphaF(0.16);
        markdown_->setLinkRenderer(rich_text::MarkdownLinkPill::buildGenerator(this, pillBackground, Qt::white, pillFont));
        body_ = markdown_;
        column_->addWidget(body_);
    }
}

// Removes the footer with its buttons; Qt takes a deleted widget out of its layout, and deleting
// null does nothing. The key may stay as it is, since show() trusts it only while a footer exists.
void AssistantMessageItem::clearFooter()
{
    delete footer_;
    footer_ = nullptr;
}

// Brings the item up to date with an entry and can be called repeatedly, for example for each
// streamed piece.
void AssistantMessageItem::show(const ChatEntry& entry, const Situation& situation)
{
    const QString text = EnhancedChatDrawerState::entryText(entry);
    // The order of the tests matters: the human key wins over the system key, and emptiness counts
    // only when neither is present. With neither key, empty text and an answer in progress give
    // waiting; once the text is "Hi" the kind becomes answer and the body is rebuilt. Empty text
    // with no answer in progress stays an answer.
    Kind kind = Kind::answer;
    if (entry.contains(ChatEntry::human))
        kind = Kind::human;
    else if (entry.contains(EnhancedChatDrawerState::systemKey))
        kind = Kind::system;
    else if (text.isEmpty() && situation.isAnswerInProgress)
        kind = Kind::waiting;
    if (kind != kind_)
        rebuild(kind);
    // Stored before the footer is made, because showSystem() and showAnswer() read it, and so do
    // the button handlers when pressed.
    entry_ = entry;
    // Waiting and answer entries have no label, hence the null check.
    if (text_ && text_->text() != text)
        text_->setText(text);
    if (kind == Kind::answer && markdown_->markdown() != text)
        markdown_->setMarkdown(text);
    // The footer is made again only when what it shows changed (a streamed
    // piece leaves the waiting animation running).
    const auto notes = entry.notes();
    // Joins the footer's inputs into one string. For a last, complete answer with no mind map
    // under way, web search, pending run, progress, notes or web sources, the part after the kind
    // reads 1|1|0|0|||-1|0. The -1 tells a missing notes object from one with zero notes. A new
    // input that changes the footer must be added here, or the old footer stays.
    const QString key = QStringList{QString::number(int(kind)), QString::number(situation.isLast), QString::number(situation.isResponseComplete),
                                    QString::number(situation.isGeneratingMindMap), QString::number(situation.isWebSearchMode),
                                    situation.pending ? QString::number(int(situation.pending->status)) : QString(),
                                    situation.showProgress && situation.progress ? situation.progress->action + situation.progress->description : QString(),
                                    QString::number(notes ? notes->notes.size() : -1), QString::number(command::hasWebSources(entry))}
                            .join(QLatin1Char('|'));
    // Without a footer the key proves nothing, so the kind's footer method runs again; for a human
    // entry no branch applies.
    if (footer_ && key == footerKey_)
        return;
    footerKey_ = key;
    if (kind == Kind::system)
        showSystem(situation);
    else if (kind == Kind::waiting) {
        clearFooter();
        common::SourceButton::Fields fields;
        fields.isLoading = true;
        fields.isWebSearch = situation.isWebSearchMode;
        if (situation.showProgress)
            fields.progress = situation.progress;
        footer_ = new common::SourceButton(fields, this);
        footer_->setObjectName(QStringLiteral("answerWaiting"));
        column_->addWidget(footer_, 0, Qt::AlignLeft);
    } else if (kind == Kind::answer) {
        showAnswer(situation);
    }
}

// Shows the run attached to a system entry: two buttons while it waits, a status label afterwards,
// and no footer when there is no run.
void AssistantMessageItem::showSystem(const Situation& situation)
{
    clearFooter();
    const PendingRun* run = situation.pending;
    if (!run)
        return;
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("pendingRun"));
    auto* row = new QHBoxLayout(footer_);
    row->setContentsMargins(10, 0, 0, 0);
    // Copied by value into both handlers, so a press reports the id this footer was made for.
    const int id = entry_.value(EnhancedChatDrawerState::pendingKey).toInt();
    if (run->status == PendingRun::Status::waiting) {
        QPushButton* go = runButton(QStringLiteral("runPending"), run->isInstall() ? QStringLiteral("설치") : QStringLiteral("실행"),
                                    look::runButton, footer_);
        go->setIcon(icons::icon(run->isInstall() ? look::glyphs::install : style::glyphs::playArrow, Qt::white));
        QPushButton* skip = runButton(QStringLiteral("skipPending"), QStringLiteral("건너뛰기"), look::skipButton, footer_);
        skip->setIcon(icons::icon(look::glyphs::skip, Qt::white));
        // The press only reports the request. The buttons give way to the status label when show()
        // next receives a run whose status has changed, since the status is part of the key.
        connect(go, &QPushButton::clicked, this, [this, id] { emit runPendingRequested(id); });
        connect(skip, &QPushButton::clicked, this, [this, id] { emit skipPendingRequested(id); });
        row->addWidget(go);
        row->addWidget(skip);
    } else {
        auto* status = new QLabel(statusText(run->status), footer_);
        status->setObjectName(QStringLiteral("pendingStatus"));
        status->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(style::css(look::mutedText)).arg(look::systemTextPx));
        row->addWidget(status);
    }
    row->addStretch();
    column_->addWidget(footer_);
}

// Builds the answer's footer from two independent parts: source pills when the entry has notes or
// web sources, and a row of actions for the last answer. An earlier answer without sources gets
// none.
void AssistantMessageItem::showAnswer(const Situation& situation)
{
    clearFooter();
    const bool pills = command::hasReferencedNotes(entry_) || command::hasWebSources(entry_);
    if (!pills && !situation.isLast)
        return;
    footer_ = new QWidget(this);
    footer_->setObjectName(QStringLiteral("answerFooter"));
    auto* footerColumn = new QVBoxLayout(footer_);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(4);
    if (pills) {
        auto* row = new command::SourcePillRow(footer_);
        command::SharedPillActions actions;
        // The pills' callbacks are turned into this item's signals; the row is a descendant of the
        // item, so it doesn't outlive the captured pointer.
        actions.openNotes = [this](const notes::ChatResponseWithNotes& notes) { emit notesRequested(notes); };
        actions.openSources = [this](const common::ai::ChatResponse& sources) { emit sourcesRequested(sources); };
        row->addSharedPills(entry_, std::move(actions));
        footerColumn->addWidget(row);
    }
    if (situation.isLast) {
        auto* row = new QHBoxLayout;
        // A last answer still being written shows a loading button in place of the actions, so
        // partial text can't be copied or mapped from here.
        if (situation.isResponseComplete) {
            QToolButton* copy = iconButton(QStringLiteral("copyAnswer"), QStringLiteral("복사하기"), icons::material::contentCopy, footer_);
            // The text is read from the stored entry at the press, not captured now, because later
            // text can arrive without changing the key and so without remaking this button.
            connect(copy, &QToolButton::clicked, this, [this] { emit copyRequested(EnhancedChatDrawerState::entryText(entry_)); });
            row->addWidget(copy);
            // The spinner replaces the mind map button while one is being made, which prevents a
            // second request from this row; copying stays available.
            if (situation.isGeneratingMindMap) {
                row->addWidget(new common::CustomLoadingIndicator(16, look::mutedText, footer_));
            } else {
                QToolButton* map = iconButton(QStringLiteral("mindMap"), QStringLiteral("마인드맵으로 보기"), icons::material::accountTree, footer_);
                connect(map, &QToolButton::clicked, this, [this] { emit mindMapRequested(EnhancedChatDrawerState::entryText(entry_)); });
                row->addWidget(map);
            }
        } else {
            common::SourceButton::Fields fields;
            fields.isLoading = true;
            auto* waiting = new common::SourceButton(fields, footer_);
            waiting->setObjectName(QStringLiteral("answerWaiting"));
            row->addWidget(waiting);
        }
        row->addStretch();
        footerColumn->addLayout(row);
    }
    column_->addWidget(footer_);
}

} // namespace vantorel::automation
