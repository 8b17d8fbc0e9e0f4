/*
 * Builds the notes workspace around a NoteScreenState and keeps the widgets in step with it. The
 * state's change signal leads to refresh, which picks the page of the main area, updates the
 * collaboration widgets, places the areas and then emits stateChanged for the sidebars and editor
 * tools. Input goes the other way, into the state, often through detached coroutines that hold a
 * guarded pointer because the screen may close while they wait. Geometry is set by hand in
 * layoutAreas, which reads the current flags and sizes and can be called at any time after
 * construction. Construction and destruction both depend on their order, since the editor draws
 * documents owned through the state.
 */
#include "features/notes/views/note_screen.h"

#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/services/snack_bar_host.h"
#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "features/notes/views/active_note_save_callback.h"
#include "features/notes/views/note_screen/drag_divider.h"
#include "features/notes/views/note_screen/merge_request_bar.h"
#include "features/notes/views/note_screen/note_header.h"
#include "features/notes/views/note_screen/note_document_areas.h"
#include "features/notes/views/note_screen/note_chat_dock.h"
#include "features/notes/views/note_screen/note_comment_dialog.h"
#include "features/notes/views/note_screen/note_graph_area.h"
#include "features/notes/views/note_screen/note_search_overlay.h"
#include "features/notes/views/note_screen/note_editor_tools.h"
#include "features/notes/views/note_screen/note_screen_metrics.h"
#include "features/notes/views/note_screen/note_screen_style.h"
#include "features/notes/views/note_screen/note_sidebar.h"
#include "features/notes/views/widgets/browser_style_tab_bar.h"
#include "features/notes/views/widgets/note_welcome_screen.h"
#include "common/services/navigator.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

namespace {

// Compared as a prefix, so a deeper location such as "/notes/1" counts as being on the notes route
// too.
const QString kNotesPrefix = QStringLiteral("/notes");

// The dim layer behind the narrow window's drawer; a tap closes the drawer.
class DrawerScrim : public QWidget {
public:
    DrawerScrim(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), common::palette::notesDrawerScrim); }
    // The base handler is not called, so the press stays accepted and does not travel on to the
    // screen below.
    void mousePressEvent(QMouseEvent*) override { onTap_(); }

private:
    std::function<void()> onTap_;
};

QToolButton* menuButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(icons::icon(icons::material::menu, common::themecolors::grey800));
    b->setIconSize({22, 22});
    b->setAutoRaise(true);
    b->setToolTip(QStringLiteral("Menu"));
    return b;
}

} // namespace

// The order matters: the tools take the built widgets, wireState connects signals to the tools,
// and showController attaches the first editor to them. Only then can refresh run, as it touches
// nearly everything made before it.
NoteScreen::NoteScreen(state::ProviderContainer& container, QWidget* parent, NoteScreenOptions options)
    : QWidget(parent), state_(std::make_unique<NoteScreenState>(container, options))
{
    setObjectName(QStringLiteral("NoteScreen"));
    // Automatic filling paints with the palette's Window role, which is why white is set there.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    buildWidgets();
    tools_ = new NoteEditorTools(*this, *state_);
    wireState();
    buildFloatingActions();
    wireDocuments();
    showController(nullptr);

    // Start sequence.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &NoteScreen::onApplicationStateChanged);
    // Registered under this screen's address, by which the destructor withdraws it. The note is
    // saved before the canvas, and the pointer is tested again after the first wait because the
    // state may have been destroyed meanwhile.
    publishNoteSaveCallback(this, [state = QPointer<NoteScreenState>(state_.get())]() -> QCoro::Task<> {
        if (state)
            co_await state->saveOpenNote();
        if (state)
            co_await state->storeOpenCanvas();
    });
    // Loading runs detached, so the constructor returns and the refresh below draws the screen
    // before the state has finished starting.
    async::runDetached([state = QPointer<NoteScreenState>(state_.get())]() -> QCoro::Task<> {
        if (state)
            co_await state->start();
    }, "starting the notes screen");
    refresh();
}

// Left to itself, C++ would destroy the members, state_ among them, before QWidget's destructor
// deletes the child widgets. The explicit deletes turn that round for the children that still need
// the state or its documents.
NoteScreen::~NoteScreen()
{
    withdrawNoteSaveCallback(this);
    removeOverlay();
    delete canvasArea_; // its editor hands a last scene to the state, still here

    // The editors and the tools' popups go before the documents they draw.
    tools_->attach(nullptr, nullptr);
    delete editor_;
    state_.reset();
}

rich_text::RichTextEditor* NoteScreen::editor() const
{
    return editor_;
}

void NoteScreen::buildWidgets()
{
    // Widgets: the docked sidebar, its divider and toggle, the main column,
    // the drawer over everything, the merge-request bar.
    dockedSidebar_ = new NoteSidebar(*this, QStringLiteral("dockedSidebar"), this);
    divider_ = new DragDivider(QStringLiteral("sidebarDivider"), false, [this](double dx) { dragSidebarDivider(dx); }, this);
    mainColumn_ = new QWidget(this);
    mainColumn_->setObjectName(QStringLiteral("mainContent"));
    auto* column = new QVBoxLayout(mainColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    menuBar_ = new QWidget(mainColumn_);
    menuBar_->setObjectName(QStringLiteral("drawerMenuBar"));
    menuBar_->setFixedHeight(metrics::tabBarHeight);
    auto* menuRow = new QHBoxLayout(menuBar_);
    menuRow->setContentsMargins(4, 0, 4, 0);
    auto* openDrawerButton = menuButton(menuBar_, QStringLiteral("drawerMenuButton"));
    connect(openDrawerButton, &QToolButton::clicked, this, &NoteScreen::openDrawer);
    menuRow->addWidget(openDrawerButton);
    menuRow->addStretch();
    column->addWidget(menuBar_);

    // The tab row has a menu button of its own, since the menu bar above is hidden whenever there
    // are tabs. layoutAreas chooses between the two.
    tabRow_ = new QWidget(mainColumn_);
    auto* tabs = new QHBoxLayout(tabRow_);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    tabMenuButton_ = menuButton(tabRow_, QStringLiteral("tabMenuButton"));
    connect(tabMenuButton_, &QToolButton::clicked, this, &NoteScreen::openDrawer);
    tabs->addWidget(tabMenuButton_);
    // The tap handler is a coroutine and may be entered or resumed late, so it holds a guarded
    // pointer; closing a tab is a plain call and uses this directly.
    tabBar_ = new BrowserStyleTabBar(
        {}, 0,
        [self = QPointer<NoteScreen>(this)](int index) -> QCoro::Task<> {
            if (self)
                co_await self->tapTab(index);
        },
        [this](int index) { closeTab(index); }, tabRow_);
    tabBar_->setObjectName(QStringLiteral("noteTabBar"));
    tabs->addWidget(tabBar_, 1);
    column->addWidget(tabRow_);

    mainStack_ = new QStackedWidget(mainColumn_);
    // The first widget added to a QStackedWidget becomes its current one, so the welcome panel is
    // the starting page and the first refresh finds it already in place.
    welcome_ = makeWelcome();

    // The note pane: 20 px, the header's slot, the editor inset 16 px.
    notePane_ = new QWidget(mainStack_);
    notePane_->setObjectName(QStringLiteral("notePane"));
    auto* pane = new QVBoxLayout(notePane_);
    pane->setContentsMargins(16, 20, 16, 0);
    pane->setSpacing(0);
    // An empty slot for now: showController puts each new editor here, below the header and with
    // all the remaining height.
    editorHost_ = new QVBoxLayout();
    pane->addWidget(buildNoteHeader(notePane_));
    pane->addLayout(editorHost_, 1);
    mainStack_->addWidget(notePane_);

    // The areas shown in place of a note: canvas editor, PDF viewer, graph.
    canvasArea_ = new NoteCanvasArea(*state_, mainStack_);
    mainStack_->addWidget(canvasArea_);
    pdfArea_ = new NotePdfArea(*state_, mainStack_);
    mainStack_->addWidget(pdfArea_);
    graphArea_ = new NoteGraphArea(*state_, mainStack_);
    mainStack_->addWidget(graphArea_);
    // The main area, and right of it the docked chat panel behind its divider.
    auto* areaRow = new QHBoxLayout();
    areaRow->setContentsMargins(0, 0, 0, 0);
    areaRow->setSpacing(0);
    areaRow->addWidget(mainStack_, 1);
    chatDock_ = new NoteChatDock(*this, *state_, mainColumn_);
    areaRow->addWidget(chatDock_->divider());
    areaRow->addWidget(chatDock_->dockedHost());
    column->addLayout(areaRow, 1);
    searchOverlay_ = new NoteSearchOverlay(*this, *state_);

    // The toggle, the merge bar and the drawer are children of the screen and sit in no layout.
    // They float over the main column, and layoutAreas gives them their places and stacking.
    sidebarToggle_ = new QToolButton(this);
    sidebarToggle_->setObjectName(QStringLiteral("sidebarToggle"));
    sidebarToggle_->setFixedSize(24, 40);
    sidebarToggle_->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid %1; "
                                                 "border-radius: 6px; }")
                                      .arg(common::themecolors::grey300.name()));
    connect(sidebarToggle_, &QToolButton::clicked, this, [this] { setSidebarVisible(!isSidebarVisible_); });

    mergeBar_ = new MergeRequestBar([this] { hideMergeRequestBar(); }, this);
    mergeBar_->hide();

    drawerScrim_ = new DrawerScrim([this] { closeDrawer(); }, this);
    drawerScrim_->setObjectName(QStringLiteral("drawerScrim"));
    drawerScrim_->hide();
    drawerSidebar_ = new NoteSidebar(*this, QStringLiteral("drawerSidebar"), this);
    drawerSidebar_->setOpaque(true);
    drawerSidebar_->hide();
    // Enabled only while the drawer is open, so that Esc is otherwise left to the editor and
    // popups.
    drawerEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &NoteScreen::closeDrawer, Qt::WindowShortcut);
    drawerEscape_->setEnabled(false);
    // The animation owns the drawer's position. Other code should change only its size, or a
    // resize during the slide would fight with it.
    drawerSlide_ = new QPropertyAnimation(drawerSidebar_, "pos", this);
    drawerSlide_->setDuration(250);
    drawerSlide_->setEasingCurve(QEasingCurve::OutCubic);
    // Runs at the end of both directions, hence the test of drawerOpen_. stop() does not emit
    // finished, so reversing a slide halfway does not hide the drawer.
    connect(drawerSlide_, &QPropertyAnimation::finished, this, [this] {
        if (!drawerOpen_) {
            drawerSidebar_->hide();
            drawerScrim_->hide();
        }
    });
}

// Connects the state's signals to the screen and the tools, and passes some on as the screen's own
// signals. tools_ and the widgets must exist by now.
void NoteScreen::wireState()
{
    NoteScreenState* s = state_.get();
    connect(s, &NoteScreenState::changed, this, &NoteScreen::refresh);
    connect(s, &NoteScreenState::controllerReplaced, this, &NoteScreen::showController);
    connect(s, &NoteScreenState::aboutToLeaveNote, tools_, &NoteEditorTools::beforeLeavingNote);
    connect(s, &NoteScreenState::contentChanged, tools_, &NoteEditorTools::contentChanged);
    connect(s, &NoteScreenState::selectionSettled, tools_, &NoteEditorTools::selectionSettled);
    connect(s, &NoteScreenState::noteSaved, tools_, &NoteEditorTools::noteSaved);
    connect(s, &NoteScreenState::mergeRequestBarShown, this, &NoteScreen::showMergeRequestBar);
    connect(s, &NoteScreenState::noteOpened, this, [this] {
        if (drawerOpen_)
            closeDrawer();
    });
    connect(s, &NoteScreenState::itemPickerRequested, this, &NoteScreen::itemPickerRequested);
    connect(s, &NoteScreenState::itemPickerHidden, this, &NoteScreen::itemPickerHidden);
    connect(s, &NoteScreenState::slashMenuRequested, this, &NoteScreen::slashMenuRequested);
    connect(s, &NoteScreenState::slashMenuHidden, this, &NoteScreen::slashMenuHidden);
    // After the menu has gone: typing goes on in the editor.
    connect(s, &NoteScreenState::slashMenuHidden, this, [this] {
        if (editor_)
            editor_->setFocus();
    });
    connect(s, &NoteScreenState::message, this, &NoteScreen::snack);
    connect(s, &NoteScreenState::linkListsFailed, this, &NoteScreen::showLinkListsFailure);
    // A tab change needs a new layout as well as new tabs: the first tab opened or the last one
    // closed switches the tab row and the menu bar.
    connect(&s->tabManager(), &TabManager::changed, this, [this] {
        tabBar_->setTabs(state_->tabManager().tabs(), state_->tabManager().currentIndex());
        layoutAreas();
    });
    // Both sidebars are rebuilt, visible or not, so the drawer is up to date when it slides in and
    // the docked one when the window widens.
    connect(this, &NoteScreen::stateChanged, this, [this] {
        dockedSidebar_->rebuild();
        drawerSidebar_->rebuild();
    });
    connect(this, &NoteScreen::stateChanged, tools_, &NoteEditorTools::notesChanged);
    connect(chatDock_, &NoteChatDock::changed, this, &NoteScreen::layoutAreas);
    // Lets the state ask the user without knowing about widgets: it awaits the answer of a dialog
    // shown by the screen.
    s->askRecovery = [this](QString title, QDateTime time) { return showRecoveryDialog(std::move(title), time); };
}

void NoteScreen::showController(rich_text::RichTextController* previous)
{
    // Keeps hold of the old editor while editor_ is pointed at the new one. It is null on the
    // constructor's call, where nothing has to be taken down.
    QPointer<rich_text::RichTextEditor> oldEditor = editor_;
    rich_text::RichTextController* next = state_->controller();
    editor_ = new rich_text::RichTextEditor(next, notePane_);
    editor_->setObjectName(QStringLiteral("noteEditor"));
    editorHost_->addWidget(editor_);
    // The tools move to the new editor before the old one is hidden and deleted, so they are not
    // left working on a widget that is going away.
    tools_->attach(editor_, next);
    if (!oldEditor)
        return;
    oldEditor->hide();
    // The controller owns the document the editor draws: it goes after the editor.
    if (previous) {
        // Without a parent the controller can't be deleted early along with its owner; the old
        // editor's destroyed signal then queues its deletion.
        previous->setParent(nullptr);
        connect(oldEditor, &QObject::destroyed, previous, &QObject::deleteLater);
    }
    // Deferred, because the change of note may have been started from one of this editor's own
    // event handlers, still on the call stack.
    oldEditor->deleteLater();
}

// Finds the navigator above this widget and listens to it. Called on every show and change of
// parent, so an unchanged router returns early; connecting again would run onRouteChanged twice
// for one move.
void NoteScreen::followRouter()
{
    auto* router = common::Navigator::of(this);
    if (!router || router == router_)
        return;
    if (router_)
        disconnect(router_, nullptr, this, nullptr);
    router_ = router;
    connect(router, &common::Navigator::locationChanged, this, &NoteScreen::onRouteChanged);
    // Taken from the present location, so that the next change is compared with where the screen
    // really is.
    isOnNotesRoute_ = router->location().startsWith(kNotesPrefix);
}

// Saves only on the step out of the notes: "/notes/1" to "/home" saves, while "/notes/1" to
// "/notes/2" and "/home" to "/settings" do not.
void NoteScreen::onRouteChanged(const QString& location)
{
    const bool onNotes = location.startsWith(kNotesPrefix);
    if (isOnNotesRoute_ && !onNotes) {
        async::runDetached([state = QPointer<NoteScreenState>(state_.get())]() -> QCoro::Task<> {
            if (!state)
                co_return;
            // Nobody waits for this save, so a failure is caught here and ends in the log without
            // stopping the navigation.
            try {
                co_await state->saveOpenNote();
            } catch (const std::exception& e) {
                vlog::warn("Error saving note via global callback: ", e.what());
            }
        }, "saving on leaving the notes");
    }
    isOnNotesRoute_ = onNotes;
}

bool NoteScreen::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        followRouter();
    return QWidget::event(event);
}

void NoteScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutAreas();
}

// The message carries a retry button that loads the link lists again. The button can outlast the
// screen, so it holds a guarded pointer to the state. Without a snack bar host the text only
// reaches the log.
void NoteScreen::showLinkListsFailure(const QString& text)
{
    vlog::info(text);
    if (auto* host = common::findSnackBarHost(this))
        host->showSnackBar(text, std::chrono::seconds(6), common::SnackBarColor::red,
                           {QStringLiteral("다시 시도"), [state = QPointer<NoteScreenState>(state_.get())] {
                                async::runDetached([state]() -> QCoro::Task<> {
                                    if (state)
                                        co_await state->loadLinkLists();
                                }, "retry loading link targets");
                            }});
}

void NoteScreen::snack(const QString& message, bool red)
{
    vlog::info(message);
    if (auto* host = common::findSnackBarHost(this))
        host->showSnackBar(message, std::chrono::seconds(4), red ? common::SnackBarColor::red : common::SnackBarColor::standard);
}

// stateChanged comes last, so its listeners meet a screen whose page and layout already match the
// state.
void NoteScreen::refresh()
{
    rebuildMainArea();
    refreshCollab();
    layoutAreas();
    emit stateChanged();
}

void NoteScreen::rebuildMainArea()
{
    // In order of precedence: graph, canvas, PDF, welcome, note.
    const NoteScreenState& s = *state_;
    const bool graph = s.isGraphView();
    const bool canvas = s.selectedCanvasIndex() != -1;
    const bool pdf = s.showsPdfViewer();
    // These two are refreshed even when another page is on top, so they also follow the state when
    // their document is closed. The graph is refreshed only while it is shown.
    canvasArea_->refresh();
    pdfArea_->refresh();
    if (graph) {
        mainStack_->setCurrentWidget(graphArea_);
        graphArea_->refresh();
    } else if (canvas) {
        mainStack_->setCurrentWidget(canvasArea_);
    } else if (pdf && s.selectedPdfId()) {
        mainStack_->setCurrentWidget(pdfArea_);
    } else if (s.selectedNoteIndex() == -1) {
        // A fresh panel each time it comes back, so its lines rise in again.
        if (mainStack_->currentWidget() != welcome_) {
            QWidget* old = welcome_;
            welcome_ = makeWelcome();
            mainStack_->setCurrentWidget(welcome_);
            // The old panel lives until the event loop runs. Clearing its name keeps a lookup of
            // "noteWelcomeScreen" from finding the outgoing one.
            old->setObjectName(QString());
            old->deleteLater();
        }
    } else {
        mainStack_->setCurrentWidget(notePane_);
    }
}

// Adds the panel to the stack but leaves the current page alone; the caller switches to it.
// mainStack_ must exist first.
QWidget* NoteScreen::makeWelcome()
{
    auto* welcome = new NoteWelcomeScreen([this] {
        async::runDetached([state = QPointer<NoteScreenState>(state_.get())]() -> QCoro::Task<> {
            if (state)
                co_await state->createNewNote();
        }, "create note");
    }, mainStack_);
    welcome->setObjectName(QStringLiteral("noteWelcomeScreen"));
    mainStack_->addWidget(welcome);
    return welcome;
}

// Places all areas from the window's size, the sidebar and drawer flags, and the state. It keeps
// no memory of the last run, so calling it once too often is harmless, while a flag changed
// without it stays invisible.
void NoteScreen::layoutAreas()
{
    const int w = width();
    const int h = height();
    const bool wide = metrics::isWide(w);
    const bool docked = wide && isSidebarVisible_;
    // The width is kept as a double so that small drags add up, and is cut to whole pixels only
    // here: 250.7 gives 250.
    const int sw = int(sidebarWidth_);
    dockedSidebar_->setVisible(docked);
    divider_->setVisible(docked);
    sidebarToggle_->setVisible(wide);
    if (docked) {
        dockedSidebar_->setGeometry(0, 0, sw, h);
        divider_->setGeometry(sw, 0, metrics::dividerWidth, h);
        mainColumn_->setGeometry(sw + metrics::dividerWidth, 0, w - sw - metrics::dividerWidth, h);
    } else {
        mainColumn_->setGeometry(0, 0, w, h);
    }
    // Growing past the wide limit closes an open drawer, as the docked sidebar or its toggle takes
    // over. closeDrawer does not lay out again, so this can't recurse.
    if (wide) {
        sidebarToggle_->setIcon(icons::icon(isSidebarVisible_ ? icons::material::arrowBack : icons::material::arrowForward,
                                            common::themecolors::grey700));
        sidebarToggle_->move(int(metrics::sidebarToggleX(isSidebarVisible_, sidebarWidth_)), h / 2 - 20);
        sidebarToggle_->raise();
        if (drawerOpen_)
            closeDrawer();
    }
    const bool hasTabs = !state_->tabManager().tabs().isEmpty();
    // Narrow without tabs shows the menu bar; narrow with tabs shows the tab row with its menu
    // button; a wide window has neither menu button, only the tabs if there are some.
    menuBar_->setVisible(!wide && !hasTabs);
    tabRow_->setVisible(hasTabs);
    tabMenuButton_->setVisible(!wide);

    // Leaves 20 px on each side, up to the maximum width. A column 30 px wide would give -10,
    // which is raised to 0.
    const int barWidth = std::min(metrics::mergeBarMaxWidth, std::max(0, mainColumn_->width() - 40));
    const int barHeight = mergeBar_->sizeHint().height();
    const bool showBar = state_->isMergeRequestBarVisible() && state_->openNote();
    mergeBar_->setVisible(showBar);
    if (showBar) {
        // The bar is a child of the screen, so the column's x is added to centre it there. With
        // the column at x 300 and 900 wide, a bar of 600 starts at 300 + 150 = 450.
        mergeBar_->setGeometry(mainColumn_->x() + (mainColumn_->width() - barWidth) / 2, h - 20 - barHeight, barWidth,
                               barHeight);
        mergeBar_->raise();
    }
    layoutFloatingActions();
    chatDock_->layout(w, sidebarWidth_, state_->selectedNoteIndex() == -1);
    searchOverlay_->layout();
    drawerScrim_->setGeometry(0, 0, w, h);
    // Only the size is set; the position belongs to the slide animation.
    drawerSidebar_->resize(metrics::drawerWidth, h);
    // Raised last, so that the scrim covers the toggle and the merge bar raised above, and the
    // drawer lies over the scrim.
    if (drawerOpen_) {
        drawerScrim_->raise();
        drawerSidebar_->raise();
    }
}

void NoteScreen::showCommentDialog()
{
    const std::optional<NoteModel> note = state_->openNote();
    const std::optional<QString> uid = state_->currentUserId();
    if (!note || !uid)
        return;
    showNoteCommentDialog(this, state_->container(), *note, *uid);
}

void NoteScreen::toggleCommentsPanel() { chatDock_->toggleCommentsPanel(); }
bool NoteScreen::isChatPanelOpen() const { return chatDock_->isChatPanelOpen(); }
double NoteScreen::dockedChatPanelWidth() const { return chatDock_->dockedWidth(); }

void NoteScreen::setSidebarVisible(bool visible)
{
    isSidebarVisible_ = visible;
    layoutAreas();
}

// dx is the change since the last call, added to the stored width; the clamp keeps the sum within
// the allowed range, so the sidebar can't be dragged away.
void NoteScreen::dragSidebarDivider(double dx)
{
    sidebarWidth_ = metrics::clampSidebarWidth(sidebarWidth_ + dx);
    layoutAreas();
}

void NoteScreen::openDrawer()
{
    if (metrics::isWide(width()) || drawerOpen_)
        return;
    // Set before layoutAreas, which raises the scrim and the drawer only when the flag is on and
    // gives the drawer its height before it slides in.
    drawerOpen_ = true;
    drawerEscape_->setEnabled(true);
    drawerScrim_->show();
    drawerSidebar_->show();
    layoutAreas();
    drawerSlide_->stop();
    drawerSlide_->setStartValue(QPoint(-metrics::drawerWidth, 0));
    drawerSlide_->setEndValue(QPoint(0, 0));
    drawerSlide_->start();
}

void NoteScreen::closeDrawer()
{
    if (!drawerOpen_)
        return;
    drawerOpen_ = false;
    drawerEscape_->setEnabled(false);
    drawerSlide_->stop();
    // Starts from wherever the drawer is now, so closing it halfway through opening doesn't make
    // it jump. The widgets stay visible until the finished handler hides them.
    drawerSlide_->setStartValue(drawerSidebar_->pos());
    drawerSlide_->setEndValue(QPoint(-metrics::drawerWidth, 0));
    drawerSlide_->start();
}

void NoteScreen::showMergeRequestBar()
{
    // The layout comes first because the slide ends at the place it gives the bar. For a bar 50 px
    // high placed at y 700, the slide runs from 750 to 700.
    layoutAreas();
    // Slides up from one bar height below its place.
    auto* slide = new QPropertyAnimation(mergeBar_, "pos", mergeBar_);
    slide->setDuration(metrics::mergeBarSlideMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setStartValue(mergeBar_->pos() + QPoint(0, mergeBar_->height()));
    slide->setEndValue(mergeBar_->pos());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void NoteScreen::hideMergeRequestBar()
{
    // The flag lives in the state, and layoutAreas reads it there to hide the bar, so it has to be
    // cleared first.
    state_->hideMergeRequestBar();
    layoutAreas();
}

} // namespace vantorel::notes
