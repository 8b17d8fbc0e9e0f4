/*
 * Builds the chat panel beside a note or PDF and keeps its widgets in step with a
 * NoteChatPanelState. Control runs in a circle: taps and submitted text go to the state or to the
 * ChatControls, the state's changed signal calls refresh(), and refresh() writes the state back
 * into the model box, the entries, the input area and the overlays. The refresh functions can run
 * at any time and as often as needed, since they reuse what already exists. Slow work runs
 * detached, so a coroutine that touches the panel after waiting must first check that the panel is
 * still there.
 */
#include "features/command/views/note_chat_panel/note_chat_panel.h"

#include "common/ai_services/llm_model_service.h"
#include "common/mind_map/markmap_dialog.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/theme/app_icons.h"
#include "common/web_search/web_content_providers.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "core/error_text.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/answer_insertion.h"
#include "features/command/view_models/answer_mind_map.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/view_models/note_chat_panel_state.h"
#include "features/command/views/chat/chat_auto_scroll.h"
#include "features/command/views/chat/chat_controls_dialogs.h"
#include "features/command/views/chat/chat_message_input.h"
#include "features/command/views/chat/chat_room_list_dialog.h"
#include "features/command/views/chat/note_references_dialog.h"
#include "features/command/views/chat/public_private_toggle.h"
#include "features/command/views/chat/url_sources_dialog.h"
#include "features/command/views/note_chat_panel/note_chat_entry.h"
#include "features/command/views/note_chat_panel/note_chat_panel_style.h"
#include "features/command/views/note_chat_panel/note_chat_source_dialogs.h"
#include "features/command/views/widgets/space_files_panel.h"
#include "features/command/views/widgets/web_content_panel.h"

#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace vantorel::command {

namespace icons = common::icons;
namespace style = note_chat_style;
namespace web = common::web;
using namespace std::chrono_literals;

namespace {

// The strip at the left that holds the shadow. The layout margin and paintEvent() both use it, so
// the content starts where the background does.
constexpr int kShadowWidth = 6;
// The side margin of the header, the list and the input area; refreshEntries() takes it off twice
// when it works out the widest bubble.
constexpr int kSide = 12;

// A banner over the input box: an icon, its text and a right arrow, blue on
// light blue; a tap calls onTap.
class Banner : public QFrame {
public:
    // The text label starts empty and is filled by refreshInputArea(). The object name must be
    // unique to the banner, since the style selects by it: QLabel is a QFrame too, and a plain
    // QFrame rule would also round and colour the labels inside.
    Banner(icons::Glyph glyph, const QString& objectName, std::function<void()> onTap) : onTap_(std::move(onTap))
    {
        setObjectName(objectName);
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }").arg(objectName, style::css(style::bannerBackground)));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 8, 10, 8);
        auto* icon = new QLabel;
        icons::setLabelIcon(icon, glyph, 16, style::bannerText);
        line->addWidget(icon);
        text_ = new QLabel;
        text_->setObjectName(objectName + QStringLiteral("Text"));
        text_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; background: transparent;").arg(style::css(style::bannerText)));
        line->addWidget(text_, 1);
        auto* arrow = new QLabel;
        icons::setLabelIcon(arrow, icons::material::chevronRight, 18, style::bannerText);
        line->addWidget(arrow);
    }
    QLabel* text() const { return text_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        // Acts on release and only inside the banner, so pressing and then dragging off it cancels
        // the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
            onTap_();
    }

private:
    std::function<void()> onTap_;
    QLabel* text_;
};

// The dimmed layer over the whole panel with a white card centred on it; a
// tap on the dimmed part calls onDismiss, a tap on the card does nothing.
class PanelOverlay : public QWidget {
public:
    // The content is placed in the card's layout and so belongs to this layer; deleting the layer
    // deletes the content as well.
    PanelOverlay(QWidget* content, std::function<void()> onDismiss, QWidget* parent)
        : QWidget(parent), onDismiss_(std::move(onDismiss))
    {
        card_ = new QFrame(this);
        card_->setObjectName(QStringLiteral("noteChatOverlayCard"));
        card_->setStyleSheet(QStringLiteral("QFrame#noteChatOverlayCard { background: white; border-radius: 12px; }"));
        auto* column = new QVBoxLayout(card_);
        column->setContentsMargins(4, 4, 4, 4);
        column->addWidget(content);
    }
    QFrame* card() const { return card_; }

    // Has to be called by hand after each change of the panel's size, because no layout manages
    // the layer. At least 8 pixels stay free on each side: in a panel 400 wide the card is at most
    // 384 and starts at x = 8 or further in. Its height is a share of the window's height, cut to
    // fit the panel.
    void place()
    {
        setGeometry(parentWidget()->rect());
        const int windowHeight = window() ? window()->height() : height();
        const QSize size(std::min(style::overlayCardWidth, width() - 16),
                         std::min(int(windowHeight * style::overlayCardHeightShare), height() - 16));
        card_->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), style::overlayScrim); }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press that the card's widgets leave unhandled travels up to this layer, so the
        // position has to be checked. The base handler is not called, which keeps the event
        // accepted and away from the panel underneath.
        if (!card_->geometry().contains(event->position().toPoint()) && onDismiss_)
            onDismiss_();
    }

private:
    std::function<void()> onDismiss_;
    QFrame* card_;
};

// The first mode that is on decides, in the order web, note, space.
QString placeholderFor(const NoteChatPanelState& state)
{
    if (state.isWebSearchMode())
        return QStringLiteral("Search the web for information...");
    if (state.isNoteSearchMode())
        return QStringLiteral("Search through your notes...");
    if (state.isSpaceSearchMode())
        return QStringLiteral("Search through selected spaces...");
    return QStringLiteral("Ask me anything...");
}

void styleModeButton(QToolButton* button, icons::Glyph glyph, bool on)
{
    button->setIcon(icons::icon(glyph, on ? QColor(Qt::white) : style::iconGrey));
    button->setProperty("on", on);
    button->setStyleSheet(on ? QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; }").arg(style::css(style::accent))
                             : QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 6px; }"));
}

} // namespace

// controls_ is made from state_ and dialogs_, so both must be constructed before it. The widgets
// come first, then the connections, then one refresh() to fill them, and start() last, so that
// whatever the state signals while starting finds a complete panel.
NoteChatPanel::NoteChatPanel(state::ProviderContainer& container, std::optional<QString> noteId, std::optional<QString> pdfId,
                             std::function<void()> onClose, rich_text::RichTextController* editorController, QWidget* parent)
    : QWidget(parent), container_(container), onClose_(std::move(onClose)),
      state_(new NoteChatPanelState(container, std::move(noteId), std::move(pdfId), this)),
      dialogs_(std::make_unique<ChatControlsDialogs>(container, this)),
      controls_(std::make_unique<ChatControls>(ChatControlsPolicy::notePanel(), *state_, *dialogs_))
{
    setObjectName(QStringLiteral("noteChatPanel"));
    setMinimumWidth(240);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadowWidth, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    // The conversation under the floating input area.
    auto* stage = new QWidget;
    // The conversation and the input area share one grid cell: the area lies over the bottom of
    // the list instead of taking height from it.
    auto* grid = new QGridLayout(stage);
    grid->setContentsMargins(0, 0, 0, 0);
    body_ = new QStackedWidget;
    body_->addWidget(buildEmptyState());
    list_ = new QScrollArea;
    list_->setObjectName(QStringLiteral("noteChatList"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* holder = new QWidget;
    // Entries are inserted in front of the spacing and the stretch added here, so these two must
    // stay the last items of the layout.
    rows_ = new QVBoxLayout(holder);
    rows_->setContentsMargins(kSide, kSide, kSide, 0);
    rows_->setSpacing(style::entrySpacing);
    // Room below the last entry, so that it scrolls clear of the input area.
    rows_->addSpacing(style::listTailRoom);
    rows_->addStretch();
    list_->setWidget(holder);
    body_->addWidget(list_);
    grid->addWidget(body_, 0, 0);
    grid->addWidget(buildInputArea(), 0, 0, Qt::AlignBottom);
    column->addWidget(stage, 1);

    autoScroll_ = new ChatAutoScroll(list_->verticalScrollBar(), this);
    connect(state_, &ChatViewState::changed, this, &NoteChatPanel::refresh);
    connect(state_, &ChatViewState::scrollToBottomRequested, autoScroll_, &ChatAutoScroll::markNeedsScrollToBottom);
    // Text set by the state replaces what is typed, with the cursor at its end, ready to be edited
    // or sent.
    connect(state_, &ChatViewState::inputReplaced, this, [this](const QString& text) {
        input_->setPlainText(text);
        input_->moveCursor(QTextCursor::End);
        input_->setFocus();
    });
    connect(state_, &ChatViewState::snackBarRequested, this, [this](const QString& message, int ms) {
        common::showSnackBar(this, message, std::chrono::milliseconds(ms));
    });
    connect(state_, &ChatViewState::coloredSnackBarRequested, this, [this](const QString& message, int ms, common::SnackBarColor color) {
        common::showSnackBar(this, message, color, std::chrono::milliseconds(ms));
    });
    watchEditor(editorController);
    // The banner follows the chosen web results.
    container_.watch(web::selectedWebResultsProvider, this, [this](const web::WebResultList&) { refreshInputArea(); });
    refresh();
    state_->start();
}

NoteChatPanel::~NoteChatPanel()
{
    // An answer still coming stops following a panel that is gone.
    state_->setShown(false);
}

// Also creates model_, which refresh() uses without a check.
QWidget* NoteChatPanel::buildHeader()
{
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("noteChatHeader"));
    auto* line = new QHBoxLayout(header);
    line->setContentsMargins(kSide, 8, 8, 8);
    model_ = common::ai::LLMModelService::createModelDropdown(
        [this](const QString& label) { async::runDetached([this, label] { return controls_->changeModel(label); }, "model change"); },
        state_->selectedModel());
    line->addWidget(model_);
    line->addStretch();
    QToolButton* newChat = style::iconButton(icons::material::add, style::iconGrey, QStringLiteral("New Chat"), QStringLiteral("noteChatNewChat"), 20);
    // Started detached, as a click handler cannot wait for the coroutine; the same pattern serves
    // the other controls.
    connect(newChat, &QToolButton::clicked, this, [this] { async::runDetached([this] { return controls_->startNewChat(); }, "new chat"); });
    line->addWidget(newChat);
    QToolButton* history = style::iconButton(icons::material::history, style::iconGrey, QStringLiteral("Chat History"), QStringLiteral("noteChatHistory"), 20);
    connect(history, &QToolButton::clicked, this, [this] {
        async::runDetached([this] {
            // The list only reports the chosen room's id; opening that room is a detached task of
            // its own.
            return ChatRoomListDialog::show(container_, [this](const QString& chatId) {
                async::runDetached([this, chatId] { return controls_->selectExistingChatRoom(chatId); }, "reopen room");
            }, this);
        }, "chat history");
    });
    line->addWidget(history);
    QToolButton* close = style::iconButton(icons::material::close, style::iconGrey, QStringLiteral("Close"), QStringLiteral("noteChatClose"), 20);
    connect(close, &QToolButton::clicked, this, [this] {
        if (onClose_)
            onClose_();
    });
    line->addWidget(close);
    return header;
}

QWidget* NoteChatPanel::buildEmptyState()
{
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("noteChatEmpty"));
    auto* column = new QVBoxLayout(empty);
    // The large bottom margin moves the hint up, clear of the input area that lies over this page.
    column->setContentsMargins(24, 24, 24, 160);
    column->addStretch();
    auto* icon = new QLabel;
    icons::setLabelIcon(icon, icons::material::chatBubbleOutline, 48, style::inactive);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(QStringLiteral("Chat with AI about\nYour note\n\nThe AI assistant has access to the current note content "
                                           "and can help you analyze, discuss, or improve it."));
    hint->setObjectName(QStringLiteral("noteChatEmptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(style::css(style::mutedText)));
    column->addWidget(hint);
    column->addStretch();
    return empty;
}

// Creates the widgets that refreshInputArea() later fills. Modes, banners and the placeholder are
// not set here, so the area is complete only after the first refresh.
QWidget* NoteChatPanel::buildInputArea()
{
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("noteChatInputArea"));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(kSide, 0, kSide, kSide);
    column->setSpacing(6);

    // Both banners toggle their panel, and refreshOverlays() then makes or removes the layer from
    // the state's flags.
    auto* spaceBanner = new Banner(icons::material::storage, QStringLiteral("noteChatSpaceBanner"),
                                   [this] { state_->setSpaceFilesPanelOpen(!state_->isSpaceFilesPanelOpen()); });
    spaceBannerBox_ = spaceBanner;
    spaceBanner_ = spaceBanner->text();
    column->addWidget(spaceBanner);
    auto* webBanner = new Banner(icons::material::language, QStringLiteral("noteChatWebBanner"),
                                 [this] { state_->setWebContentPanelOpen(!state_->isWebContentPanelOpen()); });
    webBannerBox_ = webBanner;
    webBanner_ = webBanner->text();
    column->addWidget(webBanner);

    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("noteChatInputBox"));
    box->setStyleSheet(QStringLiteral("QFrame#noteChatInputBox { background: %1; border: 1px solid %2; border-radius: 16px; }")
                           .arg(style::css(style::inputBox), style::css(style::panelBorder)));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(12, 8, 8, 6);
    boxColumn->setSpacing(4);
    input_ = new ChatMessageInput;
    input_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; color: %1; font-size: 14px; }").arg(style::css(style::text)));
    connect(input_, &ChatMessageInput::submitted, this, [this](const QString& text) {
        // The field is emptied before the question is handled. The task holds its own copy of the
        // text, because the signal's reference need not outlive this handler.
        input_->clear();
        async::runDetached([this, text] { return state_->onSubmitted(text); }, "note chat question");
    });
    boxColumn->addWidget(input_);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(3);
    const auto modeButton = [](const QString& tooltip, const QString& objectName) {
        auto* button = new QToolButton;
        button->setObjectName(objectName);
        button->setToolTip(tooltip);
        button->setIconSize({18, 18});
        button->setFixedSize(28, 28);
        button->setCursor(Qt::PointingHandCursor);
        return button;
    };
    webButton_ = modeButton(QStringLiteral("Web Search"), QStringLiteral("noteChatWebMode"));
    connect(webButton_, &QToolButton::clicked, this, [this] {
        // The button stays enabled when it cannot be used: the click is dropped here, and
        // refreshInputArea() shows an ordinary arrow cursor instead of the hand.
        if (controls_->webButtonTappable())
            async::runDetached([this] { return controls_->toggleWebSearchMode(); }, "web mode");
    });
    bar->addWidget(webButton_);
    noteButton_ = modeButton(QStringLiteral("Note Search"), QStringLiteral("noteChatNoteMode"));
    connect(noteButton_, &QToolButton::clicked, this, [this] {
        async::runDetached([this] { return controls_->toggleNoteSearchMode(); }, "note mode");
    });
    bar->addWidget(noteButton_);
    spaceButton_ = modeButton(QStringLiteral("Space Search"), QStringLiteral("noteChatSpaceMode"));
    connect(spaceButton_, &QToolButton::clicked, this, [this] {
        async::runDetached([this] { return controls_->toggleSpaceSearchMode(); }, "space mode");
    });
    bar->addWidget(spaceButton_);
    bar->addSpacing(4);
    // Clicking only tells the controls; what the toggle shows is written back from the state in
    // refreshInputArea().
    scope_ = new PublicPrivateToggle(state_->isPublic(), controls_->policy().privateScopeLabel, [this] { controls_->togglePublic(); });
    scope_->setObjectName(QStringLiteral("noteChatScope"));
    bar->addWidget(scope_);
    bar->addStretch();
    auto* send = new ChatSendButton(input_);
    send->setToolTip(QStringLiteral("Send"));
    send->setIcon(icons::icon(icons::material::arrowUpward, style::accent, style::inactive));
    send->setIconSize({22, 22});
    send->setAutoRaise(true);
    bar->addWidget(send);
    boxColumn->addLayout(bar);
    column->addWidget(box);
    return area;
}

// Leaves the previous controller first, so that a note no longer beside the panel cannot trigger
// refreshes. On the first call the connection is still empty and disconnecting it does nothing. A
// null controller is allowed and means there is no insertion.
void NoteChatPanel::watchEditor(rich_text::RichTextController* editorController)
{
    disconnect(editorReadOnly_);
    editor_ = editorController;
    // A note turned read-only (or writable) takes the insertion away (or back).
    if (editor_)
        editorReadOnly_ = connect(editor_, &rich_text::RichTextController::readOnlyChanged, this, &NoteChatPanel::refresh);
}

// The controller is exchanged before the state's inputs, so a refresh raised by setInputs()
// already judges insertion by the new editor. The refresh at the end covers a change of the
// controller alone.
void NoteChatPanel::followInputs(std::optional<QString> noteId, std::optional<QString> pdfId,
                                 rich_text::RichTextController* editorController)
{
    watchEditor(editorController);
    state_->setInputs(std::move(noteId), std::move(pdfId));
    refresh();
}

// Asked on each refresh of the entries, to offer the button, and again in insertTextToEditor(), to
// carry the insertion out.
bool NoteChatPanel::offersInsertion() const
{
    // Never beside a PDF or nothing, and never into a note the user may not edit.
    return state_->contextType() == ContextType::note && state_->noteId() && !state_->attachedPdfId() && editor_ &&
           !editor_->isReadOnly();
}

// Runs on each change of the state and whenever the editor's read-only flag changes.
void NoteChatPanel::refresh()
{
    // The box is touched only when it differs from the state. A model that is not in the list
    // gives findText() = -1, which max() turns into 0, the first item.
    if (model_->currentText() != state_->selectedModel())
        model_->setCurrentIndex(std::max(0, model_->findText(state_->selectedModel())));
    refreshEntries();
    refreshInputArea();
    refreshOverlays();
}

// Matches widgets to the conversation by position: surplus ones at the end are dropped, missing
// ones are added, and the rest show whatever entry now stands at their index. After a change of
// room the same widgets simply get other entries.
void NoteChatPanel::refreshEntries()
{
    const QList<ChatEntry>& conversation = state_->conversation();
    // A room that is open but has no messages yet shows the empty list, not the hint; the hint
    // needs both a missing chat id and no entries.
    const bool empty = !state_->currentChatId() && conversation.isEmpty();
    body_->setCurrentIndex(empty ? 0 : 1);
    while (entries_.size() > conversation.size()) {
        NoteChatEntry* gone = entries_.takeLast();
        // Hidden at once, because deleteLater() leaves it in the layout until the event loop runs.
        gone->hide();
        gone->deleteLater();
    }
    NoteChatEntryContext context;
    context.responseComplete = state_->isResponseComplete();
    context.webSearchMode = state_->isWebSearchMode();
    if (state_->showProgress())
        context.progress = state_->currentProgress();
    context.linkedNotes = int(state_->context().linkedNotes().size());
    context.linkedCanvases = int(state_->context().linkedCanvases().size());
    context.offersInsertion = offersInsertion();
    context.generatingMindMap = state_->isGeneratingMindMap();
    // 70 % of the window, never wider than the list.
    context.bubbleMaxWidth = std::min(int((window() ? window()->width() : width()) * style::bubbleMaxShare),
                                      list_->viewport()->width() - 2 * kSide);
    for (qsizetype i = 0; i < conversation.size(); ++i) {
        // Indexes below i are already filled, so equality means exactly this widget is missing.
        if (i == entries_.size()) {
            // The callbacks hold neither an index nor the entry: they read the panel's state when
            // tapped or get their data as an argument. That is what lets a widget be reused for
            // another entry.
            NoteChatEntryActions actions;
            actions.openLinkedNotes = [this] { (new LinkedNotesDialog(container_, state_->context().linkedNotes(), this))->open(); };
            actions.openLinkedCanvases = [this] { (new CanvasReferencesDialog(state_->context().linkedCanvases(), this))->open(); };
            actions.openPdfChunks = [this](const QList<QJsonObject>& passages) {
                (new PdfChunksDialog(passages, state_->currentPdfInfo(), this))->open();
            };
            actions.shared.openNotes = [this](const notes::ChatResponseWithNotes& notes) {
                async::runDetached([this, notes] { return NoteReferencesDialog::show(container_, notes, this); }, "referenced notes");
            };
            actions.shared.openSources = [this](const common::ai::ChatResponse& urls) {
                async::runDetached([this, urls] { return UrlSourcesDialog::show(urls, this); }, "web sources");
            };
            actions.insert = [this](const QString& text) { insertTextToEditor(text); };
            actions.copy = [this](const QString& text) { copyAnswer(text); };
            actions.mindMap = [this](const QString& text) { showMindMap(text); };
            auto* entry = new NoteChatEntry(std::move(actions));
            // Index i puts it behind the earlier entries and before the tail spacing. The layout
            // also gives the entry its parent, as it was made without one.
            rows_->insertWidget(int(i), entry);
            entries_.append(entry);
        }
        // Changes on each pass, so an answer that was last loses its buttons as soon as another
        // entry follows it.
        context.isLast = i == conversation.size() - 1;
        // Called for every entry on every refresh; show() itself skips the parts that did not
        // change.
        entries_[i]->show(conversation[i], context);
    }
    autoScroll_->scheduleTick();
}

// Also runs alone when the chosen web results change, since those live in the container and not in
// the panel's state.
void NoteChatPanel::refreshInputArea()
{
    // Space mode without a chosen space shows no banner, so its text never counts 0.
    const bool spaces = state_->isSpaceSearchMode() && !state_->selectedSpaceIds().isEmpty();
    spaceBannerBox_->setVisible(spaces);
    if (spaces)
        spaceBanner_->setText(QStringLiteral("Space %1개가 선택되었습니다.").arg(state_->selectedSpaceIds().size()));
    webBannerBox_->setVisible(state_->showWebContentPanel());
    const qsizetype chosen = container_.read(web::selectedWebResultsProvider)->size();
    webBanner_->setText(chosen == 0 ? QStringLiteral("참조할 웹 콘텐츠를 직접 추가할 수 있습니다.")
                                    : QStringLiteral("웹 콘텐츠 %1개가 추가되었습니다.").arg(chosen));
    input_->setPlaceholderText(placeholderFor(*state_));
    // Either reason is enough: the state does not allow sending, or an answer has not finished.
    input_->setStreaming(!state_->canSend() || !state_->isResponseComplete());
    styleModeButton(webButton_, icons::material::language, controls_->webButtonActive());
    webButton_->setCursor(controls_->webButtonTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    styleModeButton(noteButton_, icons::material::menuBook, state_->isNoteSearchMode());
    styleModeButton(spaceButton_, icons::material::storage, state_->isSpaceSearchMode());
    scope_->setVisible(state_->isNoteSearchMode());
    scope_->setPublic(state_->isPublic());
}

// Placed before it is shown, so it never appears at a wrong size, and raised above the widgets
// already in the panel. Ownership lies with the panel through the parent.
QWidget* NoteChatPanel::overlay(QWidget* content, std::function<void()> onDismiss)
{
    auto* layer = new PanelOverlay(content, std::move(onDismiss), this);
    layer->place();
    layer->show();
    layer->raise();
    return layer;
}

// Each layer follows a condition made of the mode and its open flag. A layer is made only when the
// condition holds and none exists, and removed when it no longer holds, so repeated refreshes
// leave an open one and its content alone.
void NoteChatPanel::refreshOverlays()
{
    const bool web = state_->showWebContentPanel() && state_->isWebContentPanelOpen();
    if (web && !webOverlay_) {
        WebContentPanel::Inputs inputs;
        // Closing only changes the state; the layer itself is removed by the refresh that follows
        // from it.
        inputs.onClose = [this] { state_->setWebContentPanelOpen(false); };
        inputs.onToggleCollapse = [] {};
        inputs.isOverlay = true;
        auto* panel = new WebContentPanel(container_, std::move(inputs));
        state_->attachWebContentPanel(panel->state());
        webOverlay_ = overlay(panel, [this] { state_->setWebContentPanelOpen(false); });
        webOverlay_->setObjectName(QStringLiteral("noteChatWebOverlay"));
    } else if (!web && webOverlay_) {
        // A tap on the dimmed part can lead here while the layer's own mousePressEvent() is still
        // running, so it must not be deleted directly. Clearing the pointer at once lets the next
        // refresh make a new layer.
        webOverlay_->deleteLater();
        webOverlay_ = nullptr;
    }
    const bool spaces = state_->isSpaceSearchMode() && !state_->selectedSpaceIds().isEmpty() && state_->isSpaceFilesPanelOpen();
    if (spaces && !spaceOverlay_) {
        SpaceFilesPanel::Inputs inputs;
        inputs.spaceIds = state_->selectedSpaceIds();
        inputs.onClose = [this] { state_->setSpaceFilesPanelOpen(false); };
        inputs.onToggleCollapse = [] {};
        inputs.isCompact = true;
        // The close button inside the panel and a tap beside the card take the same way through
        // the state.
        spaceOverlay_ = overlay(new SpaceFilesPanel(container_, std::move(inputs)), [this] { state_->setSpaceFilesPanelOpen(false); });
        spaceOverlay_->setObjectName(QStringLiteral("noteChatSpaceOverlay"));
    } else if (!spaces && spaceOverlay_) {
        spaceOverlay_->deleteLater();
        spaceOverlay_ = nullptr;
    }
}

// The cast holds because both pointers are set only from overlay(), which makes a PanelOverlay.
// Anything else stored in them would break it.
void NoteChatPanel::placeOverlays()
{
    for (QWidget* layer : {webOverlay_.data(), spaceOverlay_.data()})
        if (layer)
            static_cast<PanelOverlay*>(layer)->place();
}

void NoteChatPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layers are outside the layout and have to be fitted right here, while the entries wait
    // until the list has been laid out again.
    placeOverlays();
    // The bubbles' widest follows the list once it has its new width.
    QTimer::singleShot(0, this, [self = QPointer<NoteChatPanel>(this)] {
        if (self)
            self->refreshEntries();
    });
}

// The order matters: the background leaves out the shadow strip, the gradient fills it from x = 6
// at full colour to x = 0 transparent, and the one-pixel border comes last, over the background's
// left edge.
void NoteChatPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect().adjusted(kShadowWidth, 0, 0, 0), style::panelBackground);
    // A soft shadow and a thin border on the left.
    QLinearGradient shadow(QPointF(kShadowWidth, 0), QPointF(0, 0));
    shadow.setColorAt(0, style::panelShadow);
    shadow.setColorAt(1, Qt::transparent);
    p.fillRect(QRect(0, 0, kShadowWidth, height()), shadow);
    p.fillRect(QRect(kShadowWidth, 0, 1, height()), style::panelBorder);
}

// Checks again at the click, as the note may have become read-only or been exchanged since the
// button was drawn.
void NoteChatPanel::insertTextToEditor(const QString& text)
{
    if (!offersInsertion())
        return;
    // The namespace is needed: this method has the same name and would hide the free function.
    command::insertTextToEditor(this, editor_, text);
}

void NoteChatPanel::copyAnswer(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    common::showSnackBar(this, QStringLiteral("✅ 답변이 클립보드에 복사되었습니다."), 4000ms);
}

// Marks the state busy first, which replaces the button by its spinner on refresh. The text comes
// in as a copy, so a later change to the entry does not affect the request.
void NoteChatPanel::showMindMap(const QString& text)
{
    const QPointer<NoteChatPanel> self(this);
    state_->setGeneratingMindMap(true);
    async::runDetached([this, self, text]() -> QCoro::Task<> {
        QString markdown;
        QString failure;
        try {
            markdown = co_await answerMindMap(container_, text, state_->selectedModel());
        } catch (...) {
            // The error is kept as text rather than shown here, so success and failure both pass
            // through the check and the reset below.
            failure = errorText(std::current_exception());
        }
        // The panel may have been closed during the wait; self is then null, and neither state_
        // nor this may be used any more.
        if (!self)
            co_return;
        // Reset before the error or the dialog is shown, so the button is usable again while the
        // dialog is still open.
        state_->setGeneratingMindMap(false);
        if (!failure.isEmpty()) {
            common::showSnackBar(this, QStringLiteral("마인드맵 생성 오류: ") + failure, common::SnackBarColor::red);
            co_return;
        }
        co_await common::MarkmapDialog::show(this, markdown);
    }, "mind map");
}

} // namespace vantorel::command
