#include "features/notes/views/note_screen.h"

#include "app/backend_instance.h"
#include "common/rich_text/rich_text_controller.h"
#include "common/rich_text/rich_text_editor.h"
#include "common/services/snack_bar_host.h"
#include "common/theme/app_icons.h"
#include "common/utils/tag_utils.h"
#include "core/async/detached.h"
#include "core/error.h"
#include "core/log.h"
#include "core/state/provider_container.h"
#include "features/authentication/repositories/authentication_repository.h"
#include "features/notes/repositories/note_providers.h"
#include "features/notes/views/active_note_save_callback.h"
#include "features/notes/views/note_screen/merge_request_bar.h"
#include "features/notes/views/note_screen/note_editor_tools.h"
#include "features/notes/views/note_screen/note_images.h"
#include "features/notes/views/note_screen/note_screen_metrics.h"
#include "features/notes/views/note_screen/note_screen_style.h"
#include "features/notes/views/note_screen/note_sidebar.h"
#include "features/notes/views/note_screen/temp_note_store.h"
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

const QString kNotesPrefix = QStringLiteral("/notes");

// The 2 px strip right of the docked sidebar; dragging it sets the sidebar's width.
class SidebarDivider : public QWidget {
public:
    SidebarDivider(std::function<void(double)> onDrag, QWidget* parent) : QWidget(parent), onDrag_(std::move(onDrag))
    {
        setObjectName(QStringLiteral("sidebarDivider"));
        setCursor(Qt::SplitHCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), style::divider); }
    void mousePressEvent(QMouseEvent* e) override { last_ = e->globalPosition().x(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const double x = e->globalPosition().x();
        onDrag_(x - last_);
        last_ = x;
    }

private:
    std::function<void(double)> onDrag_;
    double last_ = 0;
};

// The dim layer behind the narrow window's drawer; a tap closes the drawer.
class DrawerScrim : public QWidget {
public:
    DrawerScrim(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x55)); }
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

NoteScreen::NoteScreen(state::ProviderContainer& container, bool flag, QWidget* parent, NoteScreenOptions options)
    : QWidget(parent), container_(container), flag_(flag), options_(options), tempSaveTimer_(options.tempSaveDelay)
{
    setObjectName(QStringLiteral("NoteScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    selectionTimer_.setSingleShot(true);
    selectionTimer_.setInterval(options_.selectionSettleDelay);
    connect(&selectionTimer_, &QTimer::timeout, this, [this] { settleSelection(pendingSelection_); });

    // Widgets: the docked sidebar, its divider and toggle, the main column,
    // the drawer over everything, the merge-request bar.
    dockedSidebar_ = new NoteSidebar(*this, QStringLiteral("dockedSidebar"), this);
    divider_ = new SidebarDivider([this](double dx) { dragSidebarDivider(dx); }, this);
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

    tabRow_ = new QWidget(mainColumn_);
    auto* tabs = new QHBoxLayout(tabRow_);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    tabMenuButton_ = menuButton(tabRow_, QStringLiteral("tabMenuButton"));
    connect(tabMenuButton_, &QToolButton::clicked, this, &NoteScreen::openDrawer);
    tabs->addWidget(tabMenuButton_);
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
    connect(&tabManager_, &TabManager::changed, this, [this] {
        tabBar_->setTabs(tabManager_.tabs(), tabManager_.currentIndex());
        layoutAreas();
    });

    mainStack_ = new QStackedWidget(mainColumn_);
    welcome_ = makeWelcome();

    // The note pane: 20 px, the header's slot, the editor inset 16 px.
    notePane_ = new QWidget(mainStack_);
    notePane_->setObjectName(QStringLiteral("notePane"));
    auto* pane = new QVBoxLayout(notePane_);
    pane->setContentsMargins(16, 20, 16, 0);
    pane->setSpacing(0);
    editorHost_ = new QVBoxLayout();
    pane->addLayout(editorHost_, 1);
    mainStack_->addWidget(notePane_);

    // Graph view, canvas editor and PDF viewer take this slot when they arrive.
    areaSlot_ = new QWidget(mainStack_);
    areaSlot_->setObjectName(QStringLiteral("mainAreaSlot"));
    auto* slotColumn = new QVBoxLayout(areaSlot_);
    areaMessage_ = new QLabel(areaSlot_);
    areaMessage_->setObjectName(QStringLiteral("mainAreaMessage"));
    areaMessage_->setAlignment(Qt::AlignCenter);
    slotColumn->addWidget(areaMessage_);
    mainStack_->addWidget(areaSlot_);
    column->addWidget(mainStack_, 1);

    sidebarToggle_ = new QToolButton(this);
    sidebarToggle_->setObjectName(QStringLiteral("sidebarToggle"));
    sidebarToggle_->setFixedSize(24, 40);
    sidebarToggle_->setStyleSheet(QStringLiteral("QToolButton { background: white; border: 1px solid #E0E0E0; "
                                                 "border-radius: 6px; }"));
    connect(sidebarToggle_, &QToolButton::clicked, this, [this] { setSidebarVisible(!isSidebarVisible_); });

    mergeBar_ = new MergeRequestBar([this] { hideMergeRequestBar(); }, this);
    mergeBar_->hide();

    drawerScrim_ = new DrawerScrim([this] { closeDrawer(); }, this);
    drawerScrim_->setObjectName(QStringLiteral("drawerScrim"));
    drawerScrim_->hide();
    drawerSidebar_ = new NoteSidebar(*this, QStringLiteral("drawerSidebar"), this);
    drawerSidebar_->setOpaque(true);
    drawerSidebar_->hide();
    drawerEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &NoteScreen::closeDrawer, Qt::WindowShortcut);
    drawerEscape_->setEnabled(false);
    drawerSlide_ = new QPropertyAnimation(drawerSidebar_, "pos", this);
    drawerSlide_->setDuration(250);
    drawerSlide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(drawerSlide_, &QPropertyAnimation::finished, this, [this] {
        if (!drawerOpen_) {
            drawerSidebar_->hide();
            drawerScrim_->hide();
        }
    });
    connect(this, &NoteScreen::stateChanged, this, [this] {
        dockedSidebar_->rebuild();
        drawerSidebar_->rebuild();
    });

    // Start sequence.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &NoteScreen::onApplicationStateChanged);
    noteRepo_ = container_.read(noteRepository);
    images_ = std::make_unique<NoteImages>(app::backendClient());
    tempStore_ = std::make_unique<TempNoteStore>(container_.read(notePreferencesProvider));
    if (const auto uid = currentUserId())
        currentUserId_ = *uid;
    tools_ = new NoteEditorTools(*this);
    connect(this, &NoteScreen::stateChanged, tools_, &NoteEditorTools::notesChanged);
    replaceController(Delta(), false);
    publishNoteSaveCallback(this, [self = QPointer<NoteScreen>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->saveNoteWrapper();
    });
    async::runDetached([self = QPointer<NoteScreen>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->initializeScreen();
    }, "starting the notes screen");
    refresh();
}

NoteScreen::~NoteScreen()
{
    withdrawNoteSaveCallback(this);
    // A temporary save still waiting for its timer is written now: the text
    // it holds may be the only copy once the screen is gone.
    if (tempSaveTimer_.isPending())
        saveTempNoteImmediately();
    removeOverlay();
    if (controller_)
        controller_->setChangeListener({});
}

std::optional<QString> NoteScreen::currentUserId() const
{
    try {
        const auto user = container_.read(authentication::autRepo)->user();
        if (user)
            return user->id;
    } catch (const std::exception& e) {
        vlog::warn("No signed-in user: ", e.what());
    }
    return std::nullopt;
}

QString NoteScreen::requireUserId() const
{
    const auto uid = currentUserId();
    if (!uid)
        throw Error(QStringLiteral("로그인이 필요합니다"), QStringLiteral("auth"));
    return *uid;
}

rich_text::RichTextController* NoteScreen::controller() const
{
    return controller_;
}

rich_text::RichTextEditor* NoteScreen::editor() const
{
    return editor_;
}

std::optional<NoteModel> NoteScreen::openNote() const
{
    if (selectedNoteIndex_ < 0 || selectedNoteIndex_ >= notes_.size())
        return std::nullopt;
    return notes_[selectedNoteIndex_];
}

QCoro::Task<> NoteScreen::initializeScreen()
{
    QPointer<NoteScreen> self(this);
    loadError_.clear();
    std::exception_ptr failure;
    try {
        co_await loadNotes();
        if (self)
            co_await loadFolders();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The start goes on: the lists stay as they are and the sidebar offers a retry.
        loadError_ = QStringLiteral("노트를 불러오지 못했습니다: ") + state::errorFrom(failure).message();
        vlog::warn(loadError_);
        refresh();
    }
    // Canvases and PDF documents load here when their areas arrive; links read them.
    co_await tools_->loadLinkLists();
    if (!self)
        co_return;
    co_await checkAndRecoverTempSave();
    if (!self)
        co_return;
    started_ = true;
    emit started();
}

QCoro::Task<> NoteScreen::loadNotes()
{
    QPointer<NoteScreen> self(this);
    const QString uid = requireUserId();
    currentUserId_ = uid;
    const QList<NoteModel> mine = co_await noteRepo_->fetchMyNotes(uid);
    if (!self)
        co_return;
    // Notes of others opened during this visit stay; the open note is found again by id.
    const std::optional<QString> openId = openNote() ? openNote()->id : std::nullopt;
    QList<NoteModel> next = mine;
    for (const NoteModel& n : notes_) {
        if (n.creatorId != uid && n.id && std::none_of(next.begin(), next.end(), [&](const NoteModel& m) { return m.id == n.id; }))
            next.append(n);
    }
    notes_ = next;
    noteTags_.clear();
    for (const NoteModel& n : notes_) {
        if (n.id)
            noteTags_.insert(*n.id, tag_utils::extractTagsFromDelta(n.content));
    }
    selectedNoteIndex_ = openId ? indexOfNote(*openId) : -1;
    if (openId && selectedNoteIndex_ < 0)
        clearOpenNote();
    refresh();
}

QCoro::Task<> NoteScreen::loadFolders()
{
    QPointer<NoteScreen> self(this);
    const QList<FolderModel> folders = co_await noteRepo_->fetchMyFolders(requireUserId());
    if (!self)
        co_return;
    folders_ = folders;
    refresh();
}

QCoro::Task<> NoteScreen::saveNoteWrapper()
{
    if (!openNote())
        co_return;
    // The router's exit hook sees a failure; the route is left either way.
    co_await saveNote();
    vlog::info("Note saved via global callback");
}

void NoteScreen::followRouter()
{
    auto* router = common::Navigator::of(this);
    if (!router || router == router_)
        return;
    if (router_)
        disconnect(router_, nullptr, this, nullptr);
    router_ = router;
    connect(router, &common::Navigator::locationChanged, this, &NoteScreen::onRouteChanged);
    isOnNotesRoute_ = router->location().startsWith(kNotesPrefix);
}

void NoteScreen::onRouteChanged(const QString& location)
{
    const bool onNotes = location.startsWith(kNotesPrefix);
    if (isOnNotesRoute_ && !onNotes) {
        async::runDetached([self = QPointer<NoteScreen>(this)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            try {
                co_await self->saveNoteWrapper();
            } catch (const std::exception& e) {
                vlog::warn("Error saving note via global callback: ", e.what());
            }
        }, "saving on leaving the notes");
    }
    isOnNotesRoute_ = onNotes;
}

void NoteScreen::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationInactive || state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
        if (!openNote())
            return;
        saveTempNoteImmediately();
        async::runDetached([self = QPointer<NoteScreen>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->saveNote();
        }, "saving on leaving the window");
    } else if (state == Qt::ApplicationActive) {
        async::runDetached([self = QPointer<NoteScreen>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->checkAndRecoverTempSave();
        }, "recovery scan");
    }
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

void NoteScreen::snack(const QString& message, bool red)
{
    vlog::info(message);
    if (auto* host = common::findSnackBarHost(this))
        host->showSnackBar(message, std::chrono::seconds(4), red ? common::SnackBarColor::red : common::SnackBarColor::standard);
}

void NoteScreen::refresh()
{
    rebuildMainArea();
    layoutAreas();
    emit stateChanged();
}

void NoteScreen::rebuildMainArea()
{
    // In order of precedence: graph, canvas, PDF, welcome, note. The first three
    // keep their slot until their views arrive.
    if (isGraphView_ || selectedCanvasIndex_ != -1 || (showPdfViewer_ && selectedPdfId_)) {
        areaMessage_->setText(showPdfViewer_ && !isGraphView_ && selectedCanvasIndex_ == -1
                                  ? QStringLiteral("선택된 PDF 문서를 찾을 수 없습니다.")
                                  : QString());
        mainStack_->setCurrentWidget(areaSlot_);
    } else if (selectedNoteIndex_ == -1) {
        // A fresh panel each time it comes back, so its lines rise in again.
        if (mainStack_->currentWidget() != welcome_) {
            QWidget* old = welcome_;
            welcome_ = makeWelcome();
            mainStack_->setCurrentWidget(welcome_);
            old->setObjectName(QString());
            old->deleteLater();
        }
    } else {
        mainStack_->setCurrentWidget(notePane_);
    }
}

QWidget* NoteScreen::makeWelcome()
{
    auto* welcome = new NoteWelcomeScreen([this] {
        async::runDetached([self = QPointer<NoteScreen>(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->createNewNote();
        }, "create note");
    }, mainStack_);
    welcome->setObjectName(QStringLiteral("noteWelcomeScreen"));
    mainStack_->addWidget(welcome);
    return welcome;
}

void NoteScreen::layoutAreas()
{
    const int w = width();
    const int h = height();
    const bool wide = metrics::isWide(w);
    const bool docked = wide && isSidebarVisible_;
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
    if (wide) {
        sidebarToggle_->setIcon(icons::icon(isSidebarVisible_ ? icons::material::arrowBack : icons::material::arrowForward,
                                            common::themecolors::grey700));
        sidebarToggle_->move(int(metrics::sidebarToggleX(isSidebarVisible_, sidebarWidth_)), h / 2 - 20);
        sidebarToggle_->raise();
        if (drawerOpen_)
            closeDrawer();
    }
    const bool hasTabs = !tabManager_.tabs().isEmpty();
    menuBar_->setVisible(!wide && !hasTabs);
    tabRow_->setVisible(hasTabs);
    tabMenuButton_->setVisible(!wide);

    const int barWidth = std::min(metrics::mergeBarMaxWidth, std::max(0, mainColumn_->width() - 40));
    const int barHeight = mergeBar_->sizeHint().height();
    const bool showBar = isMergeRequestBarVisible_ && openNote();
    mergeBar_->setVisible(showBar);
    if (showBar) {
        mergeBar_->setGeometry(mainColumn_->x() + (mainColumn_->width() - barWidth) / 2, h - 20 - barHeight, barWidth,
                               barHeight);
        mergeBar_->raise();
    }
    drawerScrim_->setGeometry(0, 0, w, h);
    drawerSidebar_->resize(metrics::drawerWidth, h);
    if (drawerOpen_) {
        drawerScrim_->raise();
        drawerSidebar_->raise();
    }
}

void NoteScreen::setSidebarVisible(bool visible)
{
    isSidebarVisible_ = visible;
    layoutAreas();
}

void NoteScreen::dragSidebarDivider(double dx)
{
    sidebarWidth_ = metrics::clampSidebarWidth(sidebarWidth_ + dx);
    layoutAreas();
}

void NoteScreen::openDrawer()
{
    if (metrics::isWide(width()) || drawerOpen_)
        return;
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
    drawerSlide_->setStartValue(drawerSidebar_->pos());
    drawerSlide_->setEndValue(QPoint(-metrics::drawerWidth, 0));
    drawerSlide_->start();
}

void NoteScreen::showMergeRequestBar()
{
    isMergeRequestBarVisible_ = true;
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
    isMergeRequestBarVisible_ = false;
    layoutAreas();
}

} // namespace vantorel::notes
