/*
 * Assembles the command page and keeps its panels, drawers and conversation in step with one
 * shared CommandScreenState. Children and callbacks change that state; its changed signal leads to
 * refresh(), which picks the visible page, updates the side panels and the references drawer, and
 * ends in relayout(). The page and the chat area are placed by hand, because drawers, overlays and
 * the input box lie over other widgets. Window width chooses between a wide layout, with docked
 * sidebar and slots, and a narrow one, with a drawer and overlays. Resizes enter through
 * eventFilter() and take the same path without a full refresh.
 */
#include "features/command/views/command_screen.h"

#include "common/services/signed_in_user.h"
#include "common/services/snack_bar_host.h"
#include "common/sources/note_references_panel.h"
#include "common/sources/url_references_panel.h"
#include "common/theme/app_theme.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/command/services/markmap_service.h"
#include "features/command/view_models/chat/chat_controls.h"
#include "features/command/view_models/command_rooms.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/command/views/chat/chat_controls_dialogs.h"
#include "features/command/views/command_screen/chat_room_sidebar.h"
#include "features/command/views/command_screen/command_input_box.h"
#include "features/command/views/command_screen/command_title_bar.h"
#include "features/command/views/command_screen/frame_parts.h"
#include "features/command/views/command_screen/message_list.h"
#include "features/command/views/command_screen/mind_map_panel.h"
#include "features/command/views/command_screen/sidebar_options_menu.h" // the sidebar keeps its menu in a QPointer
#include "features/command/views/command_screen/sidebar_star_button.h"
#include "features/command/views/command_screen/welcome_view.h"
#include "features/command/views/widgets/space_files_panel.h"
#include "features/command/views/widgets/web_content_panel.h"
#include "features/notes/views/widgets/note_references.h"
#include "features/users/view_models/user_view_model.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

namespace vantorel::command {

namespace {

constexpr int drawerWidth = 300;
constexpr int wideReferencesWidth = 400;
constexpr double narrowReferencesShare = 0.85;
constexpr double inputInsetShare = 0.1;
// The shares are fractions of the window's width, the other sizes are pixels. In a window 600
// wide, the narrow references drawer takes 0.85 * 600 = 510 and the input box keeps 60 free on
// each side.
constexpr int inputBottomGap = 20;

// A column painted in the sidebar's translucent black.
class SidebarColumn : public QWidget {
public:
    explicit SidebarColumn(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void setContent(QWidget* content) { layout()->addWidget(content); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), common::palette::commandSidebar); }
};

// The dim layer behind a drawer; a tap closes the drawer.
class DrawerScrim : public QWidget {
public:
    DrawerScrim(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), common::palette::commandDrawerScrim); }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepting the press keeps it from travelling on to the page under the layer. onTap_ is
        // called untested, so a scrim must be given a function.
        event->accept();
        onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

CommandScreen::CommandScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), ownedState_(std::make_unique<CommandScreenState>(container)), state_(ownedState_.get()),
      rooms_(std::make_unique<CommandRooms>(*state_, this))
{
    setObjectName(QStringLiteral("CommandScreen"));
    pages_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    // The spinner must be added first: refresh() selects it by index 0.
    auto* loading = new QWidget(pages_);
    loading->setObjectName(QStringLiteral("commandLoading"));
    auto* center = new QVBoxLayout(loading);
    center->addWidget(new common::CustomLoadingIndicator(24, std::nullopt, loading), 0, Qt::AlignCenter);
    pages_->addWidget(loading);

    buildPage();
    pages_->addWidget(page_);

    connect(state_, &CommandScreenState::changed, this, &CommandScreen::refresh);
    // Opening waits for the next turn of the event loop, so it runs after the code that emitted
    // the signal has returned and reads the flags as that code left them.
    connect(state_, &CommandScreenState::referencesDrawerRequested, this,
            [this] { QTimer::singleShot(0, this, &CommandScreen::openReferencesDrawer); });
    connect(state_, &CommandScreenState::snackBarRequested, this, [this](const QString& message, int ms) {
        if (common::SnackBarHost* host = common::findSnackBarHost(this))
            host->showSnackBar(message, std::chrono::milliseconds(ms));
    });
    connect(state_, &CommandScreenState::coloredSnackBarRequested, this,
            [this](const QString& message, int ms, common::SnackBarColor color) {
                if (common::SnackBarHost* host = common::findSnackBarHost(this))
                    host->showSnackBar(message, std::chrono::milliseconds(ms), color);
            });
    container.watch(common::signedInUserIdProvider, this, [this](const auto&) { showProfile(); });
    // Starting comes after the connections, so that no change made during start-up is missed. The
    // direct refresh() then sets the first view even if nothing has been signalled yet.
    state_->start();
    refresh();
}

CommandScreen::~CommandScreen()
{
    // The views go before the state and the controls they read; the temporary mind-map files go too.
    delete pages_;
    // The task uses the service's shared instance and captures nothing of the screen, so it may
    // finish after the screen is gone.
    async::runDetached([] { return features::command::MarkmapService::instance().cleanupTempFiles(); },
                       "mind map temporary files");
}

void CommandScreen::buildPage()
{
    page_ = new QWidget(pages_);
    page_->setObjectName(QStringLiteral("commandPage"));
    page_->setAttribute(Qt::WA_StyledBackground);
    page_->setStyleSheet(QStringLiteral("#commandPage { background: %1; }").arg(common::themecolors::page.name()));
    // Nothing lays out the page's children automatically; eventFilter() places them again whenever
    // the page is resized.
    page_->installEventFilter(this);

    dock_ = new SidebarColumn(page_);
    dock_->setObjectName(QStringLiteral("dockedSidebar"));
    divider_ = new SidebarDivider(page_);
    // The width at the start of the drag is kept and each dx is added to that, not to the current
    // width. From 280, offsets of 10 and then 25 give 290 and 305, not 315.
    connect(divider_, &SidebarDivider::dragStarted, this, [this] { dragStartWidth_ = state_->sidebarWidth(); });
    connect(divider_, &SidebarDivider::dragged, this, [this](int dx) { state_->setSidebarWidth(dragStartWidth_ + dx); });

    chatArea_ = new QWidget(page_);
    chatArea_->setObjectName(QStringLiteral("chatArea"));
    chatArea_->installEventFilter(this);
    // The row has no layout above it: layoutChatArea() stretches it over the whole chat area, so
    // that the input box can float over its lower part.
    mainRow_ = new QWidget(chatArea_);
    auto* row = new QHBoxLayout(mainRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* mainColumn = new QWidget(mainRow_);
    auto* column = new QVBoxLayout(mainColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    titleBar_ = new CommandTitleBar(*state_, mainColumn);
    connect(titleBar_, &CommandTitleBar::menuRequested, this, &CommandScreen::openDrawer);
    column->addWidget(titleBar_);
    auto* messageRow = new QHBoxLayout();
    messageRow->setSpacing(0);
    messages_ = new QStackedWidget(mainColumn);

    welcome_ = new WelcomeView(messages_);
    messages_->addWidget(welcome_);
    messageList_ = new MessageList(*state_, messages_);
    // The conversation lies on the page's white.
    messageList_->setStyleSheet(QStringLiteral("#messageList, #messageColumn { background: %1; }").arg(common::themecolors::page.name()));
    messages_->addWidget(messageList_);
    mindMap_ = new MindMapPanel(*state_, mainColumn);
    // Equal stretch splits the width in half while the mind map is visible; hidden, it takes no
    // room and the messages get all of it.
    messageRow->addWidget(messages_, 1);
    messageRow->addWidget(mindMap_, 1);
    column->addLayout(messageRow, 1);
    row->addWidget(mainColumn, 1);
    spaceSlot_ = new SideSlot(mainRow_);
    spaceSlot_->setObjectName(QStringLiteral("spaceFilesSlot"));
    webSlot_ = new SideSlot(mainRow_);
    webSlot_->setObjectName(QStringLiteral("webContentSlot"));
    row->addWidget(spaceSlot_);
    row->addWidget(webSlot_);
    // A slot reports its changing width while it animates, and the input box is fitted anew each
    // time so that it stays clear of the slot.
    for (SideSlot* slot : {spaceSlot_, webSlot_})
        connect(slot, &SideSlot::slotWidthChanged, this, &CommandScreen::layoutChatArea);

    // The order matters: the controls hold the dialogs, and the input box further down is built on
    // the controls.
    dialogs_ = std::make_unique<ChatControlsDialogs>(state_->container(), this);
    controls_ = std::make_unique<ChatControls>(ChatControlsPolicy::commandScreen(), *state_, *dialogs_);
    titleBar_->setStar(new SidebarStarButton(*state_, *rooms_));
    titleBar_->setModelChosen([this](const QString& label) {
        async::runDetached([this, label] { return controls_->changeModel(label); }, "model change");
    });
    inputBox_ = new CommandInputBox(*state_, *controls_, chatArea_);
    inputBox_->installEventFilter(this);

    // A tap outside only clears the flag in the state. refreshSidePanels() is what shows or hides
    // the layer, so the flag and the view cannot drift apart.
    spaceOverlay_ = new OverlayLayer([this] { state_->setShowSpaceFilesOverlay(false); }, page_);
    spaceOverlay_->setObjectName(QStringLiteral("spaceFilesOverlay"));
    webOverlay_ = new OverlayLayer([this] { state_->setShowWebContentOverlay(false); }, page_);
    webOverlay_->setObjectName(QStringLiteral("webContentOverlay"));

    drawerScrim_ = new DrawerScrim([this] { closeDrawer(); }, page_);
    drawerScrim_->setObjectName(QStringLiteral("drawerScrim"));
    drawer_ = new SidebarColumn(page_);
    drawer_->setObjectName(QStringLiteral("drawerSidebar"));
    referencesScrim_ = new DrawerScrim([this] { closeReferencesDrawer(); }, page_);
    referencesScrim_->setObjectName(QStringLiteral("referencesScrim"));
    references_ = new QWidget(page_);
    references_->setObjectName(QStringLiteral("referencesDrawer"));
    references_->setAttribute(Qt::WA_StyledBackground);
    references_->setStyleSheet(QStringLiteral("#referencesDrawer { background: %1; }").arg(common::themecolors::page.name()));
    new QVBoxLayout(references_);
    references_->layout()->setContentsMargins(0, 0, 0, 0);
    for (QWidget* layer : {static_cast<QWidget*>(spaceOverlay_), static_cast<QWidget*>(webOverlay_), drawerScrim_,
                           drawer_, referencesScrim_, references_})
        layer->hide();

    // The room sidebar twice, docked and in the drawer: both over the screen's state.
    for (SidebarColumn* column : {static_cast<SidebarColumn*>(dock_), static_cast<SidebarColumn*>(drawer_)}) {
        auto* sidebar = new ChatRoomSidebar(*state_, *rooms_, column);
        connect(sidebar, &ChatRoomSidebar::spacesRequested, this, [this] {
            async::runDetached([this] { return controls_->chooseSpacesFromSidebar(); }, "sidebar spaces");
        });
        column->setContent(sidebar);
    }
}

bool CommandScreen::isWide() const { return windowSize().width() >= CommandScreenState::wideLayoutMinWidth; }

// The top-level window is measured, not this widget, so the layout choice does not depend on what
// else shares the window.
QSize CommandScreen::windowSize() const { return window()->size(); }

int CommandScreen::spaceFilesSlotWidth(int windowWidth, bool active, bool collapsed)
{
    if (!active)
        return 0;
    // At a window width of 1400 the open panel gets 280, and the collapsed one 70, cut to 60. At
    // 2500 the open panel's 500 is cut to 400.
    return collapsed ? std::clamp(int(0.05 * windowWidth), 20, 60) : std::clamp(int(0.2 * windowWidth), 50, 400);
}

int CommandScreen::webContentSlotWidth(int windowWidth, bool open, bool collapsed)
{
    if (!open)
        return 0;
    // At 1400 the open panel gets 280 and the collapsed one 140, cut to 60. The open panel's lower
    // bound is 120, where the space files panel may shrink to 50.
    return collapsed ? std::clamp(int(0.1 * windowWidth), 20, 60) : std::clamp(int(0.2 * windowWidth), 120, 400);
}

void CommandScreen::openDrawer()
{
    // In the wide layout the docked sidebar already shows the rooms, so the request is ignored.
    if (isWide())
        return;
    drawerOpen_ = true;
    relayout();
}

void CommandScreen::closeDrawer()
{
    drawerOpen_ = false;
    relayout();
}

void CommandScreen::openReferencesDrawer()
{
    // This runs a turn after the request, and the flags may have been cleared by then; without
    // either there is nothing to show.
    if (!state_->showUrlReferences() && !state_->showNoteReferences())
        return;
    // The flag is set before refreshReferences(), which reads it to decide whether an empty drawer
    // must be filled.
    referencesOpen_ = true;
    refreshReferences();
    relayout();
}

void CommandScreen::closeReferencesDrawer()
{
    // Only the drawer closes here; the state's flags and the built panel stay. The panel's own
    // close callback goes further and clears its flag as well.
    referencesOpen_ = false;
    relayout();
}

void CommandScreen::showProfile()
{
    const QString userId = state_->container().read(common::signedInUserIdProvider);
    if (userId.isEmpty())
        return;
    // refresh() merely reads the profile at the moment it runs; this watch is what calls it again
    // when the profile arrives or changes.
    state_->container().watch(users::usersProvider(userId), this, [this](const auto&) { refresh(); });
}

void CommandScreen::refresh()
{
    // Until start-up ends, and while the profile loads or cannot be read, only the spinner.
    const QString userId = state_->container().read(common::signedInUserIdProvider);
    // The optional tells a missing profile from an empty name: a loaded profile whose name is
    // empty still opens the page.
    std::optional<QString> userName;
    if (!userId.isEmpty()) {
        const auto profile = state_->container().read(users::usersProvider(userId));
        if (const users::UserProfileModel* user = profile.valueOrNull())
            userName = user->userName;
    }
    if (!state_->isInitialized() || !userName) {
        pages_->setCurrentIndex(0);
        // Forgetting that the welcome view was showing makes it fade in again when the page
        // returns from the spinner.
        welcomeShowing_ = false;
        return;
    }
    pages_->setCurrentWidget(page_);
    welcome_->setUserName(*userName);
    // The welcome view fades in each time it appears (first start, new chat, a deleted room).
    const bool empty = state_->conversation().isEmpty();
    messages_->setCurrentWidget(empty ? static_cast<QWidget*>(welcome_) : messageList_);
    // Only the step from hidden to shown plays the fade. Without this test every change of state
    // would restart it while the conversation is empty.
    if (empty && !welcomeShowing_)
        welcome_->playFadeIn();
    welcomeShowing_ = empty;
    mindMap_->setVisible(state_->showMindMapPanel());
    // The panels are settled before relayout(), which raises the visible overlays and fits the
    // input box beside the slots.
    refreshSidePanels();
    // Once both kinds of references are switched off, an open drawer has no content left and
    // closes by itself.
    if (referencesOpen_ && !state_->showUrlReferences() && !state_->showNoteReferences())
        referencesOpen_ = false;
    refreshReferences();
    relayout();
}

void CommandScreen::refreshSidePanels()
{
    const bool wide = isWide();
    const int w = windowSize().width();
    const bool spaces = state_->spacesActive();
    // Most changes of the state (a streamed piece of an answer) leave the panels as they are.
    const SidePanelInputs inputs{w,
                                 state_->selectedSpaceIds(),
                                 spaces,
                                 state_->isSpaceFilesPanelCollapsed(),
                                 state_->showSpaceFilesOverlay(),
                                 state_->showWebContentPanel(),
                                 state_->isWebContentPanelCollapsed(),
                                 state_->showWebContentOverlay()};
    // The comparison covers the window width and each state value the panels are built from. A
    // further value read below must join SidePanelInputs too, or its changes will not reach the
    // panels.
    if (inputs == shownSidePanels_)
        return;
    // The new inputs are stored before any panel is touched, so a nested call caused by the work
    // below finds them equal and returns.
    shownSidePanels_ = inputs;
    // The space files panel: in the slot when wide, in the overlay when narrow and asked for.
    const auto spaceInputs = [this](bool compact) {
        SpaceFilesPanel::Inputs inputs;
        inputs.spaceIds = state_->selectedSpaceIds();
        inputs.isCompact = compact;
        // The overlay form has no collapsed state, so its toggle is a function that does nothing.
        // In the slot, closing also clears the collapsed flag, so the panel comes back expanded.
        if (compact) {
            inputs.onClose = [this] { state_->setShowSpaceFilesOverlay(false); };
            inputs.onToggleCollapse = [] {};
        } else {
            inputs.isCollapsed = state_->isSpaceFilesPanelCollapsed();
            inputs.onClose = [this] {
                state_->setShowSpaceFilesPanel(false);
                state_->setSpaceFilesPanelCollapsed(false);
            };
            inputs.onToggleCollapse = [this] { state_->setSpaceFilesPanelCollapsed(!state_->isSpaceFilesPanelCollapsed()); };
        }
        return inputs;
    };
    const auto placeSpaces = [this](auto* host, SpaceFilesPanel::Inputs inputs) {
        // A host that already holds the panel only gets new inputs, which keeps the widget alive.
        // The slot and the overlay each get a panel of their own, and the host not in use is set
        // to null.
        if (auto* panel = qobject_cast<SpaceFilesPanel*>(host->content()))
            panel->setInputs(std::move(inputs));
        else
            host->setContent(new SpaceFilesPanel(state_->container(), std::move(inputs)));
    };
    if (wide && spaces)
        placeSpaces(spaceSlot_, spaceInputs(false));
    else
        spaceSlot_->setContent(nullptr);
    const bool spaceOverlay = !wide && spaces && state_->showSpaceFilesOverlay();
    if (spaceOverlay)
        placeSpaces(spaceOverlay_, spaceInputs(true));
    else
        spaceOverlay_->setContent(nullptr);
    spaceOverlay_->setVisible(spaceOverlay);
    // In the narrow layout the slot's target is 0, so its room goes back to the messages.
    spaceSlot_->animateTo(wide ? spaceFilesSlotWidth(w, spaces, state_->isSpaceFilesPanelCollapsed()) : 0);

    // The web content panel: one panel, moved between the slot and the overlay so that it keeps its state.
    const bool web = state_->showWebContentPanel();
    const bool webOverlay = !wide && web && state_->showWebContentOverlay();
    WebContentPanel::Inputs webInputs;
    if (webOverlay) {
        webInputs.onClose = [this] { state_->setShowWebContentOverlay(false); };
        webInputs.onToggleCollapse = [] {};
        webInputs.isOverlay = true;
    } else {
        webInputs.isCollapsed = state_->isWebContentPanelCollapsed();
        webInputs.onClose = [this] {
            state_->setShowWebContentPanel(false);
            state_->setWebContentPanelCollapsed(false);
        };
        webInputs.onToggleCollapse = [this] { state_->setWebContentPanelCollapsed(!state_->isWebContentPanelCollapsed()); };
    }
    // The panel is taken out with takeContent(), and only from a host that really holds it, so
    // that it can be placed elsewhere afterwards.
    const auto release = [this](auto* host) {
        if (webPanel_ && host->content() == webPanel_)
            host->takeContent();
    };
    if (!web || (!wide && !webOverlay)) {
        // Closed (or narrow without its overlay): kept hidden, with what it holds.
        release(webSlot_);
        release(webOverlay_);
        // There is nothing to hide if the panel has never been opened. Making the page its parent
        // keeps it owned while no host holds it.
        if (webPanel_) {
            webPanel_->hide();
            webPanel_->setParent(page_);
        }
    } else {
        // The panel is created the first time it is needed and only given new inputs from then on.
        if (!webPanel_)
            webPanel_ = new WebContentPanel(state_->container(), webInputs);
        else
            webPanel_->setInputs(webInputs);
        if (webOverlay) {
            // The other host lets go first, since a widget can have only one parent. The test that
            // follows avoids setting content that is already in place.
            release(webSlot_);
            if (webOverlay_->content() != webPanel_)
                webOverlay_->setContent(webPanel_);
        } else {
            release(webOverlay_);
            if (webSlot_->content() != webPanel_)
                webSlot_->setContent(webPanel_);
        }
    }
    webOverlay_->setVisible(webOverlay);
    webSlot_->animateTo(wide ? webContentSlotWidth(w, web, state_->isWebContentPanelCollapsed()) : 0);
}

void CommandScreen::refreshReferences()
{
    // The drawer's content follows the flags and the data: web pages first, else notes.
    int wanted = 0;
    // Both the flag and the data are needed; a flag without data counts as nothing to show. The
    // values are 0 for empty, 1 for web pages and 2 for notes, and web pages win when both are
    // ready.
    if (state_->showUrlReferences() && state_->currentUrlData())
        wanted = 1;
    else if (state_->showNoteReferences() && state_->currentNoteData())
        wanted = 2;
    // The built panel is kept while the kind stays the same, so ordinary state changes do not
    // rebuild it. The exception is an open drawer that has something to show but an empty layout.
    if (wanted == shownReferences_ && !(referencesOpen_ && references_->layout()->isEmpty() && wanted != 0))
        return;
    shownReferences_ = wanted;
    while (QLayoutItem* item = references_->layout()->takeAt(0)) {
        // Deletion is deferred because the panel's own close callback changes the state and can
        // lead back here while the panel is still handling the click. The layout item belongs to
        // the caller after takeAt() and is deleted at once.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (wanted == 1) {
        references_->layout()->addWidget(new common::UrlReferencesPanel(*state_->currentUrlData(), [this] {
            closeReferencesDrawer();
            state_->setShowUrlReferences(false);
        }));
    } else if (wanted == 2) {
        references_->layout()->addWidget(notes::noteReferencesPanel(state_->container(), state_->currentNoteData()->notes, [this] {
            closeReferencesDrawer();
            state_->setShowNoteReferences(false);
        }));
    }
}

void CommandScreen::relayout()
{
    const QSize window = windowSize();
    const bool wide = window.width() >= CommandScreenState::wideLayoutMinWidth;
    // Widening the window closes the room drawer for good: it does not reopen when the window
    // becomes narrow again.
    if (wide && drawerOpen_)
        drawerOpen_ = false;
    const QRect area = page_->rect();
    int left = 0;
    dock_->setVisible(wide);
    divider_->setVisible(wide);
    if (wide) {
        const int sidebar = int(state_->sidebarWidth());
        dock_->setGeometry(0, 0, sidebar, area.height());
        divider_->setGeometry(sidebar, 0, divider_->width(), area.height());
        // The chat area begins after the sidebar and its divider when wide. When narrow, left
        // stays 0 and it fills the page.
        left = sidebar + divider_->width();
    }
    chatArea_->setGeometry(left, 0, area.width() - left, area.height());
    titleBar_->setNarrow(!wide);
    inputBox_->setNarrow(!wide);
    welcome_->setWindowSize(window);

    for (OverlayLayer* overlay : {spaceOverlay_, webOverlay_})
        overlay->setGeometry(area);
    drawerScrim_->setGeometry(area);
    drawer_->setGeometry(0, 0, drawerWidth, area.height());
    drawerScrim_->setVisible(drawerOpen_);
    drawer_->setVisible(drawerOpen_);
    const int referencesWidth = wide ? wideReferencesWidth : int(narrowReferencesShare * window.width());
    referencesScrim_->setGeometry(area);
    // The drawer is aligned to the page's right edge: on a page 1200 wide, a width of 400 puts it
    // at x = 800.
    references_->setGeometry(area.width() - referencesWidth, 0, referencesWidth, area.height());
    referencesScrim_->setVisible(referencesOpen_);
    references_->setVisible(referencesOpen_);
    // Each raise puts a layer on top of those before it, so the list runs from bottom to top:
    // every scrim comes before its drawer, and the references drawer ends above all the others.
    for (QWidget* layer : {static_cast<QWidget*>(spaceOverlay_), static_cast<QWidget*>(webOverlay_), drawerScrim_,
                           drawer_, referencesScrim_, references_})
        if (layer->isVisible())
            layer->raise();
    // This is called directly because setting an unchanged geometry sends no resize event, though
    // the slots or the window width may have changed.
    layoutChatArea();
}

void CommandScreen::layoutChatArea()
{
    const QRect area = chatArea_->rect();
    mainRow_->setGeometry(area);
    const int w = windowSize().width();
    const bool wide = w >= CommandScreenState::wideLayoutMinWidth;
    const int inset = int(inputInsetShare * w);
    const int sideSlots = wide ? spaceSlot_->slotWidth() + webSlot_->slotWidth() : 0;
    // In a window 1200 wide with a chat area of 900 and slots of 240, the box gets 900 - 2 * 120 -
    // 240 = 420. The slots lie on the right, so the left edge stays at the inset. The lower bound
    // of 0 covers areas too small for both.
    const int width = std::max(0, area.width() - 2 * inset - sideSlots);
    // Qt reports a negative height for a widget whose height does not depend on its width; the
    // size hint is used then.
    const int height = inputBox_->heightForWidth(width) > 0 ? inputBox_->heightForWidth(width) : inputBox_->sizeHint().height();
    // The box stands on the bottom gap and grows upwards: 100 high in an area of 800, it starts at
    // y = 680.
    inputBox_->setGeometry(inset, area.height() - inputBottomGap - height, width, height);
    inputBox_->raise();
}

bool CommandScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == page_) {
        // The window's width decides the layout and the slots' widths.
        refreshSidePanels();
        relayout();
    } else if ((event->type() == QEvent::Resize && watched == chatArea_)
               || (event->type() == QEvent::LayoutRequest && watched == inputBox_)) {
        // A layout request from the input box means its wanted size may have changed, for example
        // as its text grows, and nothing else would resize it.
        layoutChatArea();
    }
    // The filter only listens; the events still reach the widgets they were sent to.
    return QWidget::eventFilter(watched, event);
}

} // namespace vantorel::command
