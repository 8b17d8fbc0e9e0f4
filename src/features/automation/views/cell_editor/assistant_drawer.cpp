/*
 * Builds the assistant chat beside the script editor, the grip that resizes it, and the editor
 * panel's switch that opens and closes both. The constructor makes the chat state first, then the
 * dialogs and controls that work on it, then the widgets. Data flows from the state to the screen
 * through its changed signal, which calls refresh to bring pages, messages and buttons in line.
 * User actions go the other way: they call the state or the controls, mostly in detached tasks
 * that may outlast a click. The panel owns the drawer's width; the grip only reports how far it
 * was dragged.
 */
#include "features/automation/views/cell_editor/assistant_drawer.h"

#include "common/ai_services/llm_model_service.h"
#include "common/mind_map/markmap_dialog.h"
#include "common/rich_text/markdown_link_pill.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/snack_bar.h"
#include "core/async/detached.h"
#include "features/automation/view_models/assistant/enhanced_chat_drawer_state.h"
#include "features/automation/views/cell_editor/assistant_message_item.h"
#include "features/automation/views/cell_editor/assistant_panel_editor.h"
#include "features/automation/views/cell_editor/assistant_style.h"
#include "features/automation/views/cell_editor/custom_script_edit_panel.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/views/chat/chat_auto_scroll.h"
#include "features/command/views/chat/chat_controls_dialogs.h"
#include "features/command/views/chat/chat_message_input.h"
#include "features/command/views/chat/chat_room_list_dialog.h"
#include "features/command/views/chat/note_references_dialog.h"
#include "features/command/views/chat/public_private_toggle.h"
#include "features/command/views/chat/url_sources_dialog.h"

#include <QClipboard>
#include <algorithm>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::automation {

namespace icons = common::icons;
namespace look = style::assistant;
using assistant::EnhancedChatDrawerState;
using common::ai::LLMModelService;
using namespace std::chrono_literals;

namespace {

// These values are indexes into pages_, so they must keep the order in which the constructor adds
// the pages.
enum Page { loadingPage, failurePage, readyPage };
// Indexes into conversation_, likewise bound to the order of its addWidget calls: the welcome page
// first, the message list second.
enum ConversationPage { welcomePage, listPage };

QToolButton* headerButton(const QString& name, const QString& tooltip, const icons::Glyph& glyph, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setIcon(icons::icon(glyph, Qt::white));
    button->setIconSize(QSize(look::headerIconSize, look::headerIconSize));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The button has no icon or colours yet; refreshModes gives it both through paintMode once the
// chat has started.
QToolButton* modeButton(const QString& name, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tooltip);
    button->setFixedSize(look::modeButtonSize, look::modeButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Sets icon and style together, so calling it again with the other value of active fully switches
// the look. A radius of half the fixed button size makes the button round.
void paintMode(QToolButton* button, const icons::Glyph& glyph, bool active)
{
    button->setProperty("active", active);
    button->setIcon(icons::icon(glyph, active ? QColor(Qt::white) : look::mutedText));
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: %3px; }")
                              .arg(active ? style::css(look::accent) : QStringLiteral("transparent"),
                                   style::css(active ? look::accent : look::modeOff))
                              .arg(look::modeButtonSize / 2));
}

} // namespace

// editor_ is made in the initializer list because the state, created in the body, takes a
// reference to it. onClose is called without a check, so it must hold a function.
EnhancedChatDrawer::EnhancedChatDrawer(state::ProviderContainer& container, CustomScriptEditPanel* editorPanel,
                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), container_(container), onClose_(std::move(onClose)),
      editor_(std::make_unique<AssistantPanelEditor>(editorPanel))
{
    setObjectName(QStringLiteral("enhancedChatDrawer"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The code boxes of answers are light: their header keeps its dark label under the panel's white one.
    setStyleSheet(QStringLiteral("QWidget#enhancedChatDrawer { background: %1; } QLabel { color: white; } "
                                 "vantorel--rich_text--CodeBlockView QLabel { color: %2; }")
                      .arg(style::css(look::background), style::css(look::codeHeaderText)));
    // The order matters: the state needs the editor, and the controls need both the state and the
    // dialogs. buildHeader and buildInputArea further down read from the state and the controls,
    // so they must come later still.
    state_ = new EnhancedChatDrawerState(container, *editor_, this);
    dialogs_ = std::make_unique<command::ChatControlsDialogs>(container, this);
    controls_ = std::make_unique<command::ChatControls>(command::ChatControlsPolicy::drawer(), *state_, *dialogs_);
    // The drawer can be built without an editor panel; then no execution results reach the state.
    // With state_ as the receiver, Qt drops the connection when the state is deleted, so the
    // captured plain pointer is not used after that.
    if (editorPanel)
        connect(editorPanel, &CustomScriptEditPanel::executionResult, state_,
                [state = state_](const ExecutionResult& result) { state->onExecutionResult(result.cellIndex, result.error); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    column->addWidget(pages_);
    auto* loading = new QWidget(pages_);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new common::CustomLoadingIndicator(24, look::mutedText, loading), 0, Qt::AlignCenter);
    pages_->addWidget(loading);
    pages_->addWidget(buildFailure());

    auto* ready = new QWidget(pages_);
    auto* readyColumn = new QVBoxLayout(ready);
    readyColumn->setContentsMargins(12, 10, 12, 12);
    readyColumn->setSpacing(8);
    readyColumn->addWidget(buildHeader());
    conversation_ = new QStackedWidget(ready);
    conversation_->addWidget(buildWelcome());
    scroll_ = new QScrollArea(conversation_);
    scroll_->setObjectName(QStringLiteral("drawerMessages"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    list_ = new QWidget(scroll_);
    list_->setObjectName(QStringLiteral("drawerMessageList"));
    // The rule names the list by its object name, so the background is not passed on to the
    // message widgets inside it.
    list_->setStyleSheet(QStringLiteral("QWidget#drawerMessageList { background: %1; }").arg(style::css(look::background)));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 4, 0);
    listLayout_->setSpacing(6);
    // The stretch stays the last entry of the layout: refreshItems inserts each message at its own
    // index, in front of it, which keeps a short conversation at the top.
    listLayout_->addStretch();
    scroll_->setWidget(list_);
    conversation_->addWidget(scroll_);
    readyColumn->addWidget(conversation_, 1);
    readyColumn->addWidget(buildInputArea());
    pages_->addWidget(ready);
    autoScroll_ = new command::ChatAutoScroll(scroll_->verticalScrollBar(), this);

    connect(state_, &EnhancedChatDrawerState::changed, this, &EnhancedChatDrawer::refresh);
    connect(state_, &EnhancedChatDrawerState::scrollToBottomRequested, this,
            [this](bool animated, bool force) { autoScroll_->markNeedsScrollToBottom(animated, force); });
    connect(state_, &EnhancedChatDrawerState::snackBarRequested, this,
            [this](const QString& message, int milliseconds, common::SnackBarColor color) {
                common::showSnackBar(this, message, color, std::chrono::milliseconds(milliseconds));
            });
    // Sets the first page by hand, since the state has had no reason to signal yet. The widgets
    // that refresh touches must all exist by now.
    refresh();
    // The start runs after the drawer is shown.
    QMetaObject::invokeMethod(
        this,
        [this] {
            input_->setFocus();
            // The task holds the state through a QPointer, so a drawer that is closed before the
            // task begins leaves it nothing to do.
            async::runDetached([state = QPointer(state_)]() -> QCoro::Task<> {
                if (state)
                    co_await state->initializeChat();
            }, "assistant start");
        },
        Qt::QueuedConnection);
}

EnhancedChatDrawer::~EnhancedChatDrawer()
{
    // The controls go before the state they work on.
    controls_.reset();
    // The state is also a child of the drawer, but Qt deletes children only after the members are
    // gone. By then editor_, which the state was given by reference, would no longer exist.
    delete state_;
}

// The label stays empty here; refresh fills in the error when the start has failed.
QWidget* EnhancedChatDrawer::buildFailure()
{
    auto* page = new QWidget(pages_);
    auto* box = new QVBoxLayout(page);
    box->addStretch();
    failure_ = new QLabel(page);
    failure_->setObjectName(QStringLiteral("drawerStartFailure"));
    failure_->setWordWrap(true);
    failure_->setAlignment(Qt::AlignCenter);
    failure_->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(look::mutedText)));
    box->addWidget(failure_);
    auto* retry = new QPushButton(QStringLiteral("다시 시도"), page);
    retry->setObjectName(QStringLiteral("drawerRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px; }")
                             .arg(style::css(look::accent)));
    connect(retry, &QPushButton::clicked, this, [this] {
        // Shows the loading page at once; the next refresh then picks the page that fits the
        // outcome. Retrying runs the same start as the constructor does.
        pages_->setCurrentIndex(loadingPage);
        async::runDetached([state = QPointer(state_)]() -> QCoro::Task<> {
            if (state)
                co_await state->initializeChat();
        }, "assistant start");
    });
    box->addWidget(retry, 0, Qt::AlignCenter);
    auto* close = new QPushButton(QStringLiteral("Close AI Assistant"), page);
    close->setObjectName(QStringLiteral("drawerFailureClose"));
    close->setFlat(true);
    close->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(style::css(look::mutedText)));
    connect(close, &QPushButton::clicked, this, [this] { onClose_(); });
    box->addWidget(close, 0, Qt::AlignCenter);
    box->addStretch();
    return page;
}

// Reads the selected model from the state for the dropdown's first value; later changes are
// brought in by refresh. The spinner made here is shown while code actions are being processed.
QWidget* EnhancedChatDrawer::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    common::ai::ModelDropdownOptions options;
    options.isDarkTheme = true;
    model_ = LLMModelService::createModelDropdown(
        [this](const QString& label) {
            async::runDetached([this, label] { return controls_->changeModel(label); }, "model change");
        },
        state_->selectedModel(), options);
    model_->setParent(header);
    model_->setObjectName(QStringLiteral("drawerModel"));
    row->addWidget(model_);
    row->addStretch();
    headerSpinner_ = new common::CustomLoadingIndicator(16, look::mutedText, header);
    headerSpinner_->setObjectName(QStringLiteral("codeActionsSpinner"));
    row->addWidget(headerSpinner_);
    QToolButton* newChat = headerButton(QStringLiteral("newChat"), QStringLiteral("New Chat"), icons::material::add, header);
    QToolButton* history = headerButton(QStringLiteral("chatHistory"), QStringLiteral("Chat History"), icons::material::history, header);
    QToolButton* close = headerButton(QStringLiteral("closeAssistant"), QStringLiteral("Close AI Assistant"), icons::material::close, header);
    row->addWidget(newChat);
    row->addWidget(history);
    row->addWidget(close);
    connect(newChat, &QToolButton::clicked, this, [this] {
        async::runDetached([this] { return controls_->startNewChat(); }, "new chat");
    });
    connect(history, &QToolButton::clicked, this, [this] {
        // The room list may report a choice after the drawer is gone, so the handler holds a
        // QPointer. It is tested when the choice arrives and again when the task starts, because
        // the drawer can be deleted between the two.
        const command::ChatRoomListDialog::OnSelect onSelect = [self = QPointer(this)](const QString& chatId) {
            if (self)
                async::runDetached([self, chatId]() -> QCoro::Task<> {
                    if (self)
                        co_await self->controls_->selectExistingChatRoom(chatId);
                }, "reopen room");
        };
        async::runDetached([this, onSelect] { return command::ChatRoomListDialog::show(container_, onSelect, this); }, "chat history");
    });
    connect(close, &QToolButton::clicked, this, [this] { onClose_(); });
    return header;
}

// The content is fixed and no member points into it; refresh just switches between this page and
// the message list.
QWidget* EnhancedChatDrawer::buildWelcome()
{
    auto* welcome = new QWidget(this);
    welcome->setObjectName(QStringLiteral("drawerWelcome"));
    auto* box = new QVBoxLayout(welcome);
    box->addStretch();
    auto* icon = new QLabel(welcome);
    icons::setLabelIcon(icon, icons::material::code, look::welcomeIconSize, look::accent);
    box->addWidget(icon, 0, Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("Python Code Assistant"), welcome);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    box->addWidget(title, 0, Qt::AlignCenter);
    auto* subtitle = new QLabel(QStringLiteral("I can help you write, execute, and debug Python code!"), welcome);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(look::mutedText)));
    box->addWidget(subtitle);
    auto* tips = new QLabel(welcome);
    tips->setObjectName(QStringLiteral("drawerTips"));
    tips->setWordWrap(true);
    tips->setText(QStringLiteral("💡 Try asking me:\n"
                                 "• \"Create a function to calculate fibonacci numbers\"\n"
                                 "• \"Help me analyze a CSV file with pandas\"\n"
                                 "• \"Fix the error in my last code\"\n"
                                 "• \"Explain what this code does\""));
    tips->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 10px; color: %2; }")
                            .arg(style::css(look::surface), style::css(look::mutedText)));
    box->addWidget(tips);
    box->addStretch();
    return welcome;
}

// Creates the input, mode buttons and scope toggle that refresh and refreshModes update, so it
// must run before the first refresh.
QWidget* EnhancedChatDrawer::buildInputArea()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("drawerInputArea"));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QStringLiteral("QWidget#drawerInputArea { background: %1; border: 1px solid %2; border-radius: 12px; }")
                            .arg(style::css(look::surface), style::css(look::line)));
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(4);
    input_ = new command::ChatMessageInput(area);
    input_->setObjectName(QStringLiteral("drawerInput"));
    input_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: white; border: none; font-size: %1px; }")
                              .arg(look::bodyTextPx));
    column->addWidget(input_);
    connect(input_, &command::ChatMessageInput::submitted, this, &EnhancedChatDrawer::send);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    webButton_ = modeButton(QStringLiteral("webSearchMode"), QStringLiteral("Web"), area);
    noteButton_ = modeButton(QStringLiteral("noteSearchMode"), QStringLiteral("Notes"), area);
    spaceButton_ = modeButton(QStringLiteral("spaceSearchMode"), QStringLiteral("Spaces"), area);
    bar->addWidget(webButton_);
    bar->addWidget(noteButton_);
    bar->addWidget(spaceButton_);
    // The toggle starts from the state's value, and refreshModes later keeps the two equal and
    // hides it outside note search.
    scope_ = new command::PublicPrivateToggle(state_->isPublic(), controls_->policy().privateScopeLabel, [this] { controls_->togglePublic(); },
                                              area);
    scope_->setObjectName(QStringLiteral("drawerScope"));
    bar->addWidget(scope_);
    bar->addStretch();
    sendButton_ = new command::ChatSendButton(input_, area);
    sendButton_->setObjectName(QStringLiteral("drawerSend"));
    bar->addWidget(sendButton_);
    column->addLayout(bar);
    connect(webButton_, &QToolButton::clicked, this, [this] {
        // The web button stays enabled even when it must not react, so the click itself is
        // checked. refreshModes shows the same condition through the cursor.
        if (controls_->webButtonTappable())
            async::runDetached([this] { return controls_->toggleWebSearchMode(); }, "web toggle");
    });
    connect(noteButton_, &QToolButton::clicked, this,
            [this] { async::runDetached([this] { return controls_->toggleNoteSearchMode(); }, "note toggle"); });
    connect(spaceButton_, &QToolButton::clicked, this,
            [this] { async::runDetached([this] { return controls_->toggleSpaceSearchMode(); }, "space toggle"); });
    return area;
}

void EnhancedChatDrawer::send(const QString& text)
{
    // Blank text, or text sent while the state cannot take a question, is refused before the input
    // is cleared, so what the user typed stays there. The text goes on untrimmed.
    if (text.trimmed().isEmpty() || !state_->canSend())
        return;
    input_->clear();
    input_->setFocus();
    // The task takes its own copy of the text, since the reference parameter is not valid once
    // this function has returned.
    async::runDetached([state = QPointer(state_), text]() -> QCoro::Task<> {
        if (state)
            co_await state->onSubmitted(text);
    }, "assistant question");
}

// Runs on each change of the state and takes all it shows from there, so it can be repeated at any
// time. Until the chat has started, just the failure or loading page is chosen and the rest of the
// widgets are left as they are.
void EnhancedChatDrawer::refresh()
{
    const EnhancedChatDrawerState& state = *state_;
    if (!state.isInitialized()) {
        const bool failed = state.initializationError().has_value();
        if (failed)
            failure_->setText(*state.initializationError());
        pages_->setCurrentIndex(failed ? failurePage : loadingPage);
        return;
    }
    pages_->setCurrentIndex(readyPage);
    if (model_->currentText() != state.selectedModel()) {
        // Setting the text from code would otherwise send the dropdown's signals as if the user
        // had picked a model.
        const QSignalBlocker blocker(model_);
        model_->setCurrentText(state.selectedModel());
    }
    headerSpinner_->setVisible(state.isProcessingCodeActions());
    // An open room shows the message list even while it has no messages; the welcome page needs
    // both no room and no messages.
    conversation_->setCurrentIndex(state.hasChatRoom() || !state.messages().isEmpty() ? listPage : welcomePage);
    refreshItems();
    refreshModes();
    input_->setEnabled(!state.isProcessingCodeActions());
    // The input counts as streaming whenever nothing can be sent, which is separate from being
    // disabled during code actions.
    input_->setStreaming(!state.canSend());
    // The first match wins: with a room open, the Python hint is shown even if a search mode is
    // on. The mode hints matter only before a room exists.
    if (state.hasChatRoom())
        input_->setPlaceholderText(QStringLiteral("Ask me anything about Python..."));
    else if (state.isWebSearchMode())
        input_->setPlaceholderText(QStringLiteral("Search the web for information..."));
    else if (state.isNoteSearchMode())
        input_->setPlaceholderText(QStringLiteral("Search through your notes..."));
    else if (state.isSpaceSearchMode())
        input_->setPlaceholderText(QStringLiteral("Search through selected spaces..."));
    else
        input_->setPlaceholderText(QStringLiteral("How can I help you with Python code?"));
    // Comes after the items are updated, so that the scroll works with the new content.
    autoScroll_->scheduleTick();
}

// Matches widgets to messages by index and reuses them: with three widgets and five messages two
// are added, with two messages one is deleted. Each widget is then given its message again,
// changed or not.
void EnhancedChatDrawer::refreshItems()
{
    const EnhancedChatDrawerState& state = *state_;
    const QList<command::ChatEntry>& messages = state.messages();
    // Index of the last entry that holds an answer, or -1 if there is none. For question, answer,
    // question it is 1, although the last message is at 2, so it can differ from isLast.
    qsizetype lastAnswer = -1;
    for (qsizetype i = 0; i < messages.size(); ++i)
        lastAnswer = messages[i].contains(command::ChatEntry::ai) ? i : lastAnswer;
    // Widgets are taken from the end, so the remaining ones keep the index of their message.
    while (items_.size() > messages.size())
        delete items_.takeLast();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        // items_ grows by one in each pass that lacks a widget, so this test holds for each
        // missing one in turn.
        if (i == items_.size()) {
            auto* item = new AssistantMessageItem(list_);
            listLayout_->insertWidget(int(i), item);
            items_.append(item);
            // The signals are connected once, when the widget is made. The handlers use the id or
            // text that comes with the signal and never the index, because the same widget may
            // show another message later.
            connect(item, &AssistantMessageItem::runPendingRequested, this, [this](int id) {
                async::runDetached([state = QPointer(state_), id]() -> QCoro::Task<> {
                    if (state)
                        co_await state->runPending(id);
                }, "pending run");
            });
            connect(item, &AssistantMessageItem::skipPendingRequested, this, [this](int id) { state_->skipPending(id); });
            connect(item, &AssistantMessageItem::copyRequested, this, [this](const QString& text) {
                QGuiApplication::clipboard()->setText(text);
                common::showSnackBar(this, QStringLiteral("✅ 답변이 클립보드에 복사되었습니다."), 4s);
            });
            connect(item, &AssistantMessageItem::mindMapRequested, this, &EnhancedChatDrawer::showMindMap);
            connect(item, &AssistantMessageItem::notesRequested, this, [this](const notes::ChatResponseWithNotes& notes) {
                async::runDetached([this, notes] { return command::NoteReferencesDialog::show(container_, notes, this); }, "note references");
            });
            connect(item, &AssistantMessageItem::sourcesRequested, this, [this](const common::ai::ChatResponse& sources) {
                // Links in the sources dialog are opened by the same handler that serves link
                // pills in messages.
                const command::UrlSourcesDialog::Open open = [](QWidget* context, const QString& url) {
                    rich_text::MarkdownLinkPill::handleTap(context, url);
                };
                async::runDetached([this, sources, open] { return command::UrlSourcesDialog::show(sources, this, open); }, "web sources");
            });
        }
        // A new value for each message, so nothing carries over from the one before. For question,
        // answer, question, answer with the response still incomplete, just index 3 is marked as
        // in progress.
        AssistantMessageItem::Situation situation;
        situation.isLast = i == messages.size() - 1;
        situation.isResponseComplete = state.isResponseComplete();
        // An empty answer waits only while it is on its way (an answer made of action blocks alone stays empty).
        situation.isAnswerInProgress = i == lastAnswer && !state.isResponseComplete();
        situation.isWebSearchMode = state.isWebSearchMode();
        situation.showProgress = state.showProgress();
        situation.progress = state.currentProgress();
        situation.isGeneratingMindMap = state.isGeneratingMindMap();
        const command::ChatEntry& entry = messages[i];
        // The entry stores only the id of a waiting run; its current details are looked up in the
        // state on each refresh. Entries without the key leave pending at its default.
        if (entry.contains(EnhancedChatDrawerState::pendingKey))
            situation.pending = state.pendingRun(entry.value(EnhancedChatDrawerState::pendingKey).toInt());
        items_[i]->show(entry, situation);
    }
}

// The web button follows the controls, which decide both whether it looks active and whether it
// reacts, while the note and space buttons follow the state directly.
void EnhancedChatDrawer::refreshModes()
{
    const EnhancedChatDrawerState& state = *state_;
    paintMode(webButton_, icons::material::language, controls_->webButtonActive());
    webButton_->setCursor(controls_->webButtonTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    paintMode(noteButton_, icons::material::note, state.isNoteSearchMode());
    paintMode(spaceButton_, look::glyphs::spaces, state.isSpaceSearchMode());
    scope_->setVisible(state.isNoteSearchMode());
    // Set only on a difference, so a refresh for some other reason leaves the toggle untouched.
    if (scope_->isPublic() != state.isPublic())
        scope_->setPublic(state.isPublic());
}

void EnhancedChatDrawer::showMindMap(const QString& text)
{
    async::runDetached(
        [self = QPointer(this), text]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const std::optional<QString> markdown = co_await self->state_->generateMindMap(text);
            // Generating takes time, and the drawer may be closed meanwhile, so the pointer is
            // tested again after the wait. Without a result no dialog opens.
            if (self && markdown)
                co_await common::MarkmapDialog::show(self.data(), *markdown);
        },
        "mind map");
}

// The grip.

AssistantDrawerHandle::AssistantDrawerHandle(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("assistantDrawerHandle"));
    setFixedWidth(look::handleWidth);
    setCursor(Qt::SizeHorCursor);
}

// Gives the drawer a share of the window's width. Once that share passes shareLimit, the result is
// the fixed wideMaxDrawerWidth, a constant of its own, and growing the window further changes
// nothing.
double AssistantDrawerHandle::maxWidth(double windowWidth)
{
    const double share = windowWidth * look::maxDrawerShare;
    return share > look::shareLimit ? look::wideMaxDrawerWidth : share;
}

// The drawer lies to the right of the grip, so dx is subtracted: a drag of 30 pixels to the left
// turns a width of 400 into 430, before the limits apply.
double AssistantDrawerHandle::dragWidth(double width, double dx, double windowWidth)
{
    // A window too narrow for the smallest drawer keeps the smallest.
    const double upper = std::max(look::minDrawerWidth, maxWidth(windowWidth));
    // std::clamp requires the lower limit not to exceed the upper one, which the std::max above
    // ensures.
    return std::clamp(width - dx, look::minDrawerWidth, upper);
}

void AssistantDrawerHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), look::handle);
    const int gripHeight = 24;
    // Centres the grip mark vertically: at a height of 600 it runs from 288 to 312.
    painter.fillRect(QRect(1, (height() - gripHeight) / 2, 2, gripHeight), look::handleGrip);
}

// Global coordinates are needed because the grip itself moves as the drawer is resized; local ones
// would shift along with it.
void AssistantDrawerHandle::mousePressEvent(QMouseEvent* event) { lastX_ = event->globalPosition().x(); }

// Mouse tracking is off by default, so moves arrive while a button is held and lastX_ has been set
// by the press. Each signal carries the step since the last move, not the whole distance.
void AssistantDrawerHandle::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->globalPosition().x();
    emit dragged(x - lastX_);
    lastX_ = x;
}

// The panel's side of the drawer.

EnhancedChatDrawer* CustomScriptEditPanel::chatDrawer() const { return chatDrawer_; }

// Opens the drawer with its grip, or deletes both if it is open. The assistant button is visible
// exactly while the drawer is closed, so each branch must switch it as well.
void CustomScriptEditPanel::toggleChatDrawer()
{
    if (chatDrawer_) {
        delete chatDrawer_;
        delete chatDrawerHandle_;
        aiAssistantButton_->show();
        return;
    }
    aiAssistantButton_->hide();
    chatDrawerHandle_ = new AssistantDrawerHandle(this);
    // The handler tests chatDrawer_ again when it finally runs: if two close requests were queued,
    // the second toggle would otherwise open a new drawer.
    chatDrawer_ = new EnhancedChatDrawer(container_, this, [self = QPointer(this)] {
        // Closed from inside the drawer: it goes once its own handler has returned.
        QMetaObject::invokeMethod(self.data(), [self] { if (self && self->chatDrawer_) self->toggleChatDrawer(); }, Qt::QueuedConnection);
    }, this);
    // The width is kept in the panel, so a reopened drawer gets the size it had before. It is
    // stored as a double and cut to whole pixels only here, so fractions from dragging are not
    // lost.
    chatDrawer_->setFixedWidth(int(chatDrawerWidth_));
    connect(chatDrawerHandle_, &AssistantDrawerHandle::dragged, this, [this](double dx) {
        // The window's width is read anew at each step, so the upper limit follows a window that
        // has been resized since the drawer opened.
        chatDrawerWidth_ = AssistantDrawerHandle::dragWidth(chatDrawerWidth_, dx, window()->width());
        if (chatDrawer_)
            chatDrawer_->setFixedWidth(int(chatDrawerWidth_));
    });
    // The grip goes in before the drawer, which puts it on the drawer's left edge, the side that
    // the sign in dragWidth assumes.
    drawerRow_->addWidget(chatDrawerHandle_);
    drawerRow_->addWidget(chatDrawer_);
}

} // namespace vantorel::automation
