/*
 * Shows one chat entry as a question card, an answer or a waiting indicator, and updates it in
 * place while an answer grows. setEntry() sorts the entry into a kind; a new kind rebuilds the
 * widgets, while the same kind changes just the parts whose data differ from the previous entry.
 * The row below an answer and the waiting indicator depend on the screen state as well, so
 * refreshActions() compares what is wanted with what is shown and can be called repeatedly. Clicks
 * read the entry held at that moment and pass its notes, pages or text on.
 */
#include "features/command/views/command_screen/message_entry.h"

#include "common/rich_text/markdown_link_pill.h"
#include "common/rich_text/markdown_view.h"
#include "common/services/snack_bar_host.h"
#include "common/sources/source_button.h"
#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/async/detached.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/command/views/chat/chat_link.h"
#include "features/command/views/command_screen/message_mind_map.h"
#include "features/command/views/command_screen/message_parts.h"
#include "features/command/views/command_screen/message_source_text.h"
#include "platform/app_paths/assets_dir.h"

#include <QClipboard>
#include <QFrame>
#include <QPointer>
#include <algorithm>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::command {

namespace palette = common::palette;
namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

constexpr int maxContentWidth = 800;
constexpr int sideMargin = 20;
constexpr int verticalPadding = 16;
constexpr int logoSize = 40;
constexpr int logoGap = 12;
constexpr int actionsIndent = 44;
constexpr int actionsTop = 4;
constexpr double questionShare = 0.7;
constexpr int questionMinWidth = 50;
constexpr int waitingIndent = 10;

const rich_text::MarkdownStyle answerStyle{16, {24, 22, 20, 18, 16, 16}, palette::commandAnswerText};

const QPixmap& logo()
{
    // Loaded on the first call, when the application needed for pixmaps exists, and then shared by
    // all answers. It is kept at twice the label's size, 80 pixels for 40, and the label scales it
    // down. A missing file gives a null pixmap, which is returned unscaled and leaves the logo's
    // place empty.
    static const QPixmap image = [] {
        const QPixmap file(QDir(platform::assetsDir()).filePath(QStringLiteral("icon/Vantorel_logo.png")));
        return file.isNull() ? file : file.scaled(logoSize * 2, logoSize * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }();
    return image;
}

// The type is checked first because toString() would also turn other values, such as a number,
// into text.
bool hasAnswerText(const ChatEntry& entry)
{
    const QVariant v = entry.value(ChatEntry::ai);
    return v.metaType() == QMetaType::fromType<QString>() && !v.toString().isEmpty();
}

int noteCount(const ChatEntry& entry)
{
    const std::optional<notes::ChatResponseWithNotes> item = entry.notes();
    return item ? int(item->notes.size()) : 0;
}

// Either list is enough: an answer with search results but no referenced pages still gets its
// source button.
bool hasPages(const ChatEntry& entry)
{
    const std::optional<common::ai::ChatResponse> urls = entry.urls();
    return urls && (!urls->referencedUrls.isEmpty() || !urls->searchResultUrls.isEmpty());
}

QToolButton* actionButton(const QString& objectName, const icons::Glyph& glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(icons::icon(glyph, colors::grey600));
    button->setIconSize({18, 18});
    return button;
}

} // namespace

MessageEntry::MessageEntry(CommandScreenState& state, QWidget* parent) : QWidget(parent), state_(state)
{
    setObjectName(QStringLiteral("messageEntry"));
    // The margins are added to the limit, 800 + 2 * 20 = 840, so that the content itself can reach
    // its 800 pixels.
    setMaximumWidth(maxContentWidth + 2 * sideMargin);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(sideMargin, verticalPadding, sideMargin, verticalPadding);
    layout_->setSpacing(0);
}

// Decides from the entry and its place alone, without the state. An empty string gives waiting for
// the last entry but answer for an earlier one, while a value that is not a string gives waiting
// in both places.
MessageEntry::Kind MessageEntry::kindOf(const ChatEntry& entry, bool last)
{
    if (entry.isQuestion())
        return Kind::question;
    const QVariant text = entry.value(ChatEntry::ai);
    // The last answer that has no text yet is only the waiting indicator; an
    // entry without any text is one wherever it stands.
    if (text.metaType() != QMetaType::fromType<QString>() || (last && !hasAnswerText(entry)))
        return Kind::waiting;
    return Kind::answer;
}

// Takes over new data for the same place in the chat. The old entry is copied before it is
// overwritten, because updateAnswer() finds the changes by comparing the two, and both entry_ and
// last_ must be set before rebuild(), which reads them. For an answer that stays an answer, the
// row of actions is looked at here just when its being last has changed; changes of the state need
// a call of refreshActions().
void MessageEntry::setEntry(const ChatEntry& entry, bool last)
{
    const Kind kind = kindOf(entry, last);
    const ChatEntry previous = entry_;
    const bool wasLast = last_;
    entry_ = entry;
    last_ = last;
    if (kind != kind_) {
        kind_ = kind;
        rebuild();
        return;
    }
    switch (kind_) {
    case Kind::question:
        // Setting the text only when it differs leaves the user's selection in an unchanged
        // question alone.
        if (questionText_ && questionText_->text() != entry.text(ChatEntry::human))
            questionText_->setText(entry.text(ChatEntry::human));
        break;
    case Kind::answer:
        updateAnswer(previous);
        if (wasLast != last)
            refreshActions();
        break;
    case Kind::waiting:
    case Kind::none:
        refreshActions();
        break;
    }
}

// Empties the entry and builds it anew for kind_. The pointers into the old widgets are all reset
// first, since the other methods take a non-null pointer to mean that the part exists.
// actionsShown_ goes back to 0 along with them, so refreshActions() fills the new, empty row.
void MessageEntry::rebuild()
{
    clearLayout(layout_);
    body_ = nullptr;
    markdown_ = nullptr;
    thinkingBox_ = nullptr;
    thinkingText_ = nullptr;
    sources_ = nullptr;
    notesButton_ = nullptr;
    sourceButton_ = nullptr;
    answerColumn_ = nullptr;
    questionText_ = nullptr;
    questionCard_ = nullptr;
    actions_ = nullptr;
    mindMapButton_ = nullptr;
    waiting_ = nullptr;
    actionsShown_ = 0;
    switch (kind_) {
    case Kind::question:
        body_ = buildQuestion(entry_.text(ChatEntry::human));
        break;
    case Kind::answer:
        body_ = buildAnswer();
        break;
    case Kind::waiting: {
        body_ = new QWidget(this);
        auto* row = new QHBoxLayout(body_);
        row->setContentsMargins(waitingIndent, 0, 0, 0);
        waiting_ = waitingIndicator(true, body_);
        // What the indicator shows is recorded beside it, so that refreshActions() can tell the
        // first real change from a repeated call.
        waitingShown_ = waitingNow(true);
        row->addWidget(waiting_);
        row->addStretch();
        break;
    }
    case Kind::none:
        break;
    }
    if (body_)
        layout_->addWidget(body_);
    // The row of actions belongs to answers alone and is a separate widget below the body, so it
    // can be refilled without touching the text.
    if (kind_ == Kind::answer) {
        actions_ = new QWidget(this);
        actions_->setObjectName(QStringLiteral("answerActions"));
        auto* row = new QHBoxLayout(actions_);
        row->setContentsMargins(actionsIndent, actionsTop, 0, 0);
        row->setSpacing(2);
        layout_->addWidget(actions_);
        refreshActions();
    }
}

QWidget* MessageEntry::buildQuestion(const QString& text)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch before the card pushes it to the right side of the row.
    layout->addStretch();
    questionCard_ = new QFrame(row);
    questionCard_->setObjectName(QStringLiteral("questionCard"));
    questionCard_->setStyleSheet(QStringLiteral("QFrame#questionCard { background: %1; border-radius: 20px; }")
                                     .arg(palette::commandQuestionCard.name()));
    questionCard_->setMinimumWidth(questionMinWidth);
    if (QWidget* top = window())
        questionCard_->setMaximumWidth(std::max(questionMinWidth, int(top->width() * questionShare)));
    auto* inner = new QVBoxLayout(questionCard_);
    inner->setContentsMargins(16, 10, 16, 10);
    questionText_ = new QLabel(text, questionCard_);
    questionText_->setObjectName(QStringLiteral("questionText"));
    // The question is shown letter for letter; without this a label could take typed tags for rich
    // text.
    questionText_->setTextFormat(Qt::PlainText);
    questionText_->setWordWrap(true);
    questionText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    questionText_->setStyleSheet(QStringLiteral("color: black; font-size: 16px; background: transparent;"));
    inner->addWidget(questionText_);
    layout->addWidget(questionCard_);
    return row;
}

QWidget* MessageEntry::buildAnswer()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(logoGap);
    auto* logoLabel = new QLabel(row);
    logoLabel->setObjectName(QStringLiteral("answerLogo"));
    logoLabel->setFixedSize(logoSize, logoSize);
    logoLabel->setScaledContents(true);
    logoLabel->setPixmap(logo());
    layout->addWidget(logoLabel, 0, Qt::AlignTop);

    auto* column = new QWidget(row);
    answerColumn_ = new QVBoxLayout(column);
    answerColumn_->setContentsMargins(0, 0, 0, 0);
    answerColumn_->setSpacing(0);
    layout->addWidget(column, 1);

    markdown_ = new rich_text::MarkdownView(column, answerStyle);
    markdown_->setObjectName(QStringLiteral("answerMarkdown"));
    QFont pillFont = font();
    pillFont.setPixelSize(14);
    // Links in the answer are drawn as pills, and a press on one goes to openChatLink() with this
    // entry as its context.
    markdown_->setLinkRenderer(rich_text::MarkdownLinkPill::buildGenerator(
        this, palette::commandLinkPill, palette::commandLinkPillText, pillFont,
        [this](const QString& address) { openChatLink(this, address); }));
    answerColumn_->addWidget(markdown_);
    // Comparing with an empty entry makes the first fill take the same path as later updates.
    // answerColumn_ and markdown_ must be set by now, because updateAnswer() uses both.
    updateAnswer(ChatEntry());
    return row;
}

// Builds the box for the model's thinking and sets thinkingText_, through which updateAnswer()
// later changes the text in place. It returns a wrapper holding the box and a gap of 12 below it,
// so removing the wrapper removes the gap too.
QWidget* MessageEntry::buildThinking(const QString& thinking)
{
    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("thinkingBox"));
    box->setStyleSheet(QStringLiteral("QFrame#thinkingBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(palette::commandThinkingFill.name(QColor::HexArgb), palette::commandThinkingBorder.name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* icon = new QLabel(box);
    icons::setLabelIcon(icon, icons::material::psychology, 16, colors::grey600);
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Thinking..."), box);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 500; font-style: italic; border: none; background: transparent;")
                             .arg(colors::grey600.name()));
    header->addWidget(title);
    header->addStretch();
    column->addLayout(header);
    thinkingText_ = new QLabel(thinking, box);
    thinkingText_->setObjectName(QStringLiteral("thinkingText"));
    thinkingText_->setTextFormat(Qt::PlainText);
    thinkingText_->setWordWrap(true);
    thinkingText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    thinkingText_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-style: italic; border: none; background: transparent;")
                                     .arg(colors::grey700.name()));
    column->addWidget(thinkingText_);
    auto* wrapper = new QWidget(this);
    auto* outer = new QVBoxLayout(wrapper);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->addWidget(box);
    return wrapper;
}

// Brings an existing answer up to date by comparing entry_ with `previous`. The thinking box, the
// text and the sources are handled one by one, so growing text does not rebuild the parts around
// it.
void MessageEntry::updateAnswer(const ChatEntry& previous)
{
    if (!answerColumn_)
        return;
    const QVariant thinkingValue = entry_.value(ChatEntry::thinking);
    const QString thinking = thinkingValue.metaType() == QMetaType::fromType<QString>() ? thinkingValue.toString() : QString();
    if (thinking.isEmpty() && thinkingBox_) {
        // Deletion waits for the event loop, so the box is hidden at once to give up its room in
        // the column. Both pointers are cleared, which lets a later thinking text build a new box.
        thinkingBox_->hide();
        thinkingBox_->deleteLater();
        thinkingBox_ = nullptr;
        thinkingText_ = nullptr;
    } else if (!thinking.isEmpty() && !thinkingBox_) {
        thinkingBox_ = buildThinking(thinking);
        // Index 0 puts the thinking above the answer, whose view is already in the column.
        answerColumn_->insertWidget(0, thinkingBox_);
    } else if (thinkingText_ && thinkingText_->text() != thinking) {
        thinkingText_->setText(thinking);
    }

    const QString text = entry_.text(ChatEntry::ai);
    // The markdown is set again just when the text has changed or the view is still empty. The
    // view gets the processed text, whereas entry_ keeps the original that copyAnswer() uses.
    if (previous.text(ChatEntry::ai) != text || markdown_->markdown().isEmpty())
        markdown_->setMarkdown(processSourceText(text));

    // Without a source area this is true each time, which costs little as updateSources() returns
    // early when there is nothing to show. The presence of answer text counts as a change too,
    // because it ends the loading look of the source button.
    const bool sourcesChanged = !sources_ || previous.value(ChatEntry::noteData).isNull() != entry_.value(ChatEntry::noteData).isNull()
        || noteCount(previous) != noteCount(entry_) || hasPages(previous) != hasPages(entry_)
        || previous.urls() != entry_.urls() || hasAnswerText(previous) != hasAnswerText(entry_);
    if (sourcesChanged)
        updateSources();
}

// Replaces the whole source area from entry_. The old one is hidden before its delayed deletion so
// that the two never show together, and the button pointers are cleared with it. With neither
// notes nor pages, sources_ stays null.
void MessageEntry::updateSources()
{
    if (sources_) {
        sources_->hide();
        sources_->deleteLater();
    }
    sources_ = nullptr;
    notesButton_ = nullptr;
    sourceButton_ = nullptr;
    const int notes = noteCount(entry_);
    const bool pages = hasPages(entry_);
    if (notes == 0 && !pages)
        return;
    sources_ = new QWidget(answerColumn_->parentWidget());
    sources_->setObjectName(QStringLiteral("answerSources"));
    auto* column = new QVBoxLayout(sources_);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);
    if (notes > 0) {
        auto* button = new QPushButton(QStringLiteral("●  참조된 노트 %1개").arg(notes), sources_);
        button->setObjectName(QStringLiteral("answerNotesButton"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; font-size: 13px; padding: 4px 0; }")
                                  .arg(colors::blue.name()));
        connect(button, &QPushButton::clicked, this, &MessageEntry::showNotes);
        notesButton_ = button;
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    if (pages) {
        common::SourceButton::Fields fields;
        // Pages can be known before the answer's first words; until then the button shows that it
        // is loading.
        fields.isLoading = !hasAnswerText(entry_);
        fields.onTap = [this] { showPages(); };
        sourceButton_ = new common::SourceButton(std::move(fields), sources_);
        sourceButton_->setObjectName(QStringLiteral("answerSourceButton"));
        column->addWidget(sourceButton_, 0, Qt::AlignLeft);
    }
    answerColumn_->addWidget(sources_);
}

// Collects what a waiting indicator shows. Without the state it gives the defaults, which the
// indicator under an answer uses; progress is filled in just while the state wants it shown.
MessageEntry::Waiting MessageEntry::waitingNow(bool withState) const
{
    if (!withState)
        return {};
    Waiting w;
    w.webSearch = state_.isWebSearchMode();
    if (state_.showProgress())
        w.progress = state_.currentProgress();
    return w;
}

common::SourceButton* MessageEntry::waitingIndicator(bool withState, QWidget* parent)
{
    const Waiting w = waitingNow(withState);
    common::SourceButton::Fields fields;
    // The empty handler makes a tap on a waiting indicator do nothing.
    fields.onTap = [] {};
    fields.isLoading = true;
    fields.isWebSearch = w.webSearch;
    fields.progress = w.progress;
    auto* button = new common::SourceButton(std::move(fields), parent);
    button->setObjectName(QStringLiteral("waitingIndicator"));
    return button;
}

// Brings the state-dependent parts up to date for the current kind. A waiting entry changes its
// indicator in place, an answer refills its row, and other kinds return without a change.
void MessageEntry::refreshActions()
{
    if (kind_ == Kind::waiting && waiting_) {
        const Waiting now = waitingNow(true);
        if (now != waitingShown_) {
            waitingShown_ = now;
            // Starting from the indicator's own fields keeps its tap handler and loading flag; the
            // web search flag and the progress are what change.
            common::SourceButton::Fields fields = waiting_->fields();
            fields.isWebSearch = now.webSearch;
            fields.progress = now.progress;
            waiting_->setFields(std::move(fields));
        }
        return;
    }
    if (!actions_)
        return;
    // The row's content is coded as 0 for empty, 1 for the waiting indicator, 2 for the copy and
    // mind map buttons, and 3 for the same with the mind map in progress. The last answer,
    // complete while a mind map is being made, gives 3; an earlier answer gives 0 whatever the
    // state says.
    int wanted = 0;
    if (last_)
        wanted = state_.isResponseComplete() ? (state_.isGeneratingMindMap() ? 3 : 2) : 1;
    if (wanted == actionsShown_)
        return;
    actionsShown_ = wanted;
    clearLayout(actions_->layout());
    mindMapButton_ = nullptr;
    actions_->setVisible(wanted != 0);
    // rebuild() gives actions_ a QHBoxLayout, which this cast relies on.
    auto* row = static_cast<QHBoxLayout*>(actions_->layout());
    if (wanted == 1) {
        row->addWidget(waitingIndicator(false, actions_));
    } else if (wanted >= 2) {
        QToolButton* copy = actionButton(QStringLiteral("answerCopy"), icons::material::contentCopy, QStringLiteral("복사하기"), actions_);
        connect(copy, &QToolButton::clicked, this, &MessageEntry::copyAnswer);
        row->addWidget(copy);
        mindMapButton_ = actionButton(QStringLiteral("answerMindMap"), icons::material::accountTree, QStringLiteral("마인드맵으로 보기"), actions_);
        if (wanted == 3) {
            // While a mind map is being made the button is disabled and its icon removed, so that
            // the spinner stands alone in its place. Going back from 3 to 2 builds a fresh button
            // with its icon.
            mindMapButton_->setEnabled(false);
            mindMapButton_->setIcon(QIcon());
            auto* spinner = new common::CustomLoadingIndicator(14, colors::grey, mindMapButton_);
            auto* inner = new QHBoxLayout(mindMapButton_);
            inner->setContentsMargins(0, 0, 0, 0);
            inner->addWidget(spinner, 0, Qt::AlignCenter);
        }
        connect(mindMapButton_, &QToolButton::clicked, this, &MessageEntry::makeMindMap);
        row->addWidget(mindMapButton_);
    }
    row->addStretch();
}

// The card's limit depends on the window's width, which may differ from the one at building time,
// so it is worked out again here.
void MessageEntry::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (questionCard_) {
        if (QWidget* top = window())
            questionCard_->setMaximumWidth(std::max(questionMinWidth, int(top->width() * questionShare)));
    }
}

void MessageEntry::copyAnswer()
{
    // The answer as it was written, link markers and all.
    QGuiApplication::clipboard()->setText(entry_.text(ChatEntry::ai));
    // The text is already on the clipboard; without a host just the notice is left out.
    if (common::SnackBarHost* host = common::findSnackBarHost(this))
        host->showSnackBar(QStringLiteral("답변이 클립보드에 복사되었습니다."), std::chrono::milliseconds(4000));
}

// Reads the entry at the time of the click, so notes that arrived after the button was built are
// included.
void MessageEntry::showNotes()
{
    if (const std::optional<notes::ChatResponseWithNotes> item = entry_.notes())
        state_.openNoteReferences(*item);
}

void MessageEntry::showPages()
{
    if (const std::optional<common::ai::ChatResponse> urls = entry_.urls())
        state_.openUrlReferences(*urls);
}

// Starts one mind map at a time, as the state's flag stops a second click. The task gets a guarded
// pointer because this entry may be deleted while it runs, and a copy of the answer because entry_
// may change. The state is passed by its own pointer, so that it need not be reached through the
// entry.
void MessageEntry::makeMindMap()
{
    if (state_.isGeneratingMindMap())
        return;
    QPointer<MessageEntry> self(this);
    const QString answer = entry_.text(ChatEntry::ai);
    CommandScreenState* state = &state_;
    async::runDetached([self, state, answer] { return showAnswerMindMap(self, *state, answer); }, "mind map of an answer");
}

} // namespace vantorel::command
