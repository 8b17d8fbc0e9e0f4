/*
 * Fills a sidebar column with two entry buttons, a foldable Saved section and a scrolling Recents
 * section of chat rooms. Changes in the screen state, the watched room provider and the fold flag
 * lead to refresh(), which takes a snapshot with current(), compares it with the one last drawn
 * and calls rebuild() if they differ. The row builders draw from that stored snapshot, while
 * clicks act on the shared state or start detached tasks on the rooms object. Those tasks and the
 * dialogs hold a pointer to the rooms object instead of the sidebar, so that object has to outlive
 * them. Recents rows have two forms, one with an options button and one with a checkbox for
 * deleting several rooms at once.
 */
#include "features/command/views/command_screen/chat_room_sidebar.h"

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "common/widgets/custom_loading_indicator.h"
#include "common/widgets/elided_label.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/command/view_models/command_rooms.h"
#include "features/command/view_models/command_screen_state.h"
#include "features/command/view_models/llm_chat_view_models.h"
#include "features/command/views/command_screen/message_parts.h"
#include "features/command/views/command_screen/sidebar_options_menu.h"
#include "features/command/views/command_screen/sidebar_room_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace vantorel::command {

namespace palette = common::palette;
namespace colors = common::themecolors;
namespace icons = common::icons;

namespace {

constexpr int topGap = 20;
constexpr int sectionGap = 20;
constexpr int sidePadding = 12;
constexpr int tileHeight = 40;
constexpr int iconSize = 18;

// A row of the sidebar that reacts to a click on itself (its own buttons keep theirs).
class SidebarTile : public QFrame {
public:
    explicit SidebarTile(QWidget* parent) : QFrame(parent)
    {
        // Makes Qt repaint the frame when the pointer enters or leaves, which the :hover rules of
        // the tile style sheets depend on.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(tileHeight);
    }
    // May be left empty; the release handler tests it before calling.
    std::function<void()> onClick;

protected:
    // Accepting the press makes this tile the receiver of the matching release. A press of another
    // button clears the flag, so a left press followed by a right press does not end as a click.
    void mousePressEvent(QMouseEvent* event) override
    {
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A click needs a left press and a left release inside the tile, so dragging off the row
        // before letting go cancels it.
        const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        // Reset before the callback, because onClick can change the state and so rebuild the list
        // this tile sits in. Nothing of the tile is touched after the call.
        pressed_ = false;
        if (click && onClick)
            onClick();
    }

private:
    bool pressed_ = false;
};

// Writes the colour as #AARRGGBB so that a style sheet keeps its alpha. Qt::transparent becomes
// #00000000 here, whereas the plain name() would give #000000, an opaque black.
QString colorName(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QLabel* iconLabel(const icons::Glyph& glyph, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    icons::setLabelIcon(label, glyph, size, color);
    return label;
}

QPushButton* entryButton(const QString& objectName, const icons::Glyph& glyph, const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(icons::icon(glyph, colors::lightBlue), text, parent);
    button->setObjectName(objectName);
    button->setIconSize({iconSize, iconSize});
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(tileHeight);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 0 %2px; border: none;"
                                         " font-size: 14px; font-weight: 500; }"
                                         "QPushButton:hover { background: %3; border-radius: 8px; }")
                              .arg(colors::lightBlue.name())
                              .arg(sidePadding)
                              .arg(colorName(palette::commandRoomHover)));
    return button;
}

// Builds a new indicator on each call, since a widget can sit in one layout at a time and both
// sections show their own while loading.
QWidget* centredIndicator(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addStretch();
    layout->addWidget(new common::CustomLoadingIndicator(24, Qt::white, box));
    layout->addStretch();
    return box;
}

QLabel* errorLabel(const QString& error, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("Error: ") + error, parent);
    label->setObjectName(QStringLiteral("sidebarError"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; padding: 8px;").arg(palette::notesLoadError.name()));
    return label;
}

} // namespace

// Builds the fixed frame once: buttons, section headers and the empty containers. The rows come
// from the refresh() at the end, which has to run after savedHeader_, savedList_, multiSelectSlot_
// and recentsList_ exist, because rebuild() uses them unchecked.
ChatRoomSidebar::ChatRoomSidebar(CommandScreenState& state, CommandRooms& rooms, QWidget* parent)
    : QWidget(parent), state_(state), rooms_(rooms)
{
    setObjectName(QStringLiteral("ChatRoomSidebar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, topGap, 8, 0);
    column->setSpacing(0);

    QPushButton* newChat = entryButton(QStringLiteral("sidebarNewChat"), icons::material::chat, QStringLiteral("Start New Chat"), this);
    connect(newChat, &QPushButton::clicked, this, [this] {
        // The task captures the rooms object and not the sidebar, so it does not depend on this
        // widget while it runs.
        async::runDetached([rooms = &rooms_] { return rooms->startNewChat(); }, "new chat room");
    });
    column->addWidget(newChat);
    QPushButton* spaces = entryButton(QStringLiteral("sidebarSpaces"), icons::material::groups, QStringLiteral("Spaces"), this);
    connect(spaces, &QPushButton::clicked, this, &ChatRoomSidebar::spacesRequested);
    column->addWidget(spaces);

    savedHeader_ = new QToolButton(this);
    savedHeader_->setObjectName(QStringLiteral("sidebarSavedHeader"));
    savedHeader_->setText(QStringLiteral("Saved"));
    savedHeader_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    savedHeader_->setIconSize({iconSize, iconSize});
    savedHeader_->setLayoutDirection(Qt::RightToLeft); // the fold arrow at the right
    savedHeader_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    savedHeader_->setFixedHeight(tileHeight);
    savedHeader_->setCursor(Qt::PointingHandCursor);
    savedHeader_->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; font-size: 14px; font-weight: 600;"
                                               " padding: 0 %1px; text-align: left; }")
                                    .arg(sidePadding));
    // The fold flag is part of the snapshot, so flipping it makes refresh() see a difference and
    // rebuild.
    connect(savedHeader_, &QToolButton::clicked, this, [this] {
        savedExpanded_ = !savedExpanded_;
        refresh();
    });
    column->addWidget(savedHeader_);
    savedBox_ = new QWidget(this);
    savedList_ = new QVBoxLayout(savedBox_);
    savedList_->setContentsMargins(0, 0, 0, 0);
    savedList_->setSpacing(0);
    column->addWidget(savedBox_);
    column->addSpacing(sectionGap);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(sidePadding, 0, 0, 0);
    auto* recents = new QLabel(QStringLiteral("Recents"), header);
    recents->setStyleSheet(QStringLiteral("color: white; font-size: 14px; font-weight: 600;"));
    headerRow->addWidget(recents);
    headerRow->addStretch();
    // Holds a single button that rebuild() replaces, so the header row around it never has to be
    // laid out anew.
    multiSelectSlot_ = new QWidget(header);
    auto* slotLayout = new QHBoxLayout(multiSelectSlot_);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(multiSelectSlot_);
    header->setFixedHeight(tileHeight);
    column->addWidget(header);

    recentsScroll_ = new QScrollArea(this);
    recentsScroll_->setObjectName(QStringLiteral("sidebarRecents"));
    // Rows follow the viewport's width. With the horizontal bar switched off, a long title has to
    // be elided instead of widening the row.
    recentsScroll_->setWidgetResizable(true);
    recentsScroll_->setFrameShape(QFrame::NoFrame);
    recentsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recentsScroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* recentsBox = new QWidget(recentsScroll_);
    recentsList_ = new QVBoxLayout(recentsBox);
    recentsList_->setContentsMargins(0, 0, 0, 0);
    recentsList_->setSpacing(0);
    // Keeps the rows packed at the top when they do not fill the height. It must remain the last
    // item, as rebuild() spares it when clearing and inserts in front of it.
    recentsList_->addStretch();
    recentsScroll_->setWidget(recentsBox);
    column->addWidget(recentsScroll_, 1);

    // Two sources feed the same refresh(): the screen state for mode and ticks, the provider for
    // the room list. Both are bound to this widget as receiver.
    connect(&state_, &ChatViewState::changed, this, &ChatRoomSidebar::refresh);
    state_.container().watch(llmChatRoomProvider, this, [this](const auto&) { refresh(); });
    refresh();
}

// The menu is created with the window, not with the sidebar, and its callbacks capture this
// sidebar, so it has to be taken down here.
ChatRoomSidebar::~ChatRoomSidebar()
{
    removeOverlay();
}

// Collects everything the rows depend on into one comparable value. listState is 0 while loading,
// 1 with a list and 2 on an error. Anything new that changes how the rows look must be added here,
// or refresh() will not notice it.
ChatRoomSidebar::Shown ChatRoomSidebar::current() const
{
    Shown s;
    const auto rooms = state_.container().read(llmChatRoomProvider);
    if (rooms.isLoading()) {
        s.listState = 0;
    } else if (const Error* error = rooms.error()) {
        s.listState = 2;
        s.error = error->message();
    } else {
        s.listState = 1;
        // Without a value the list stays empty, and both sections are drawn without rows.
        if (const auto* list = rooms.valueOrNull())
            s.rooms = *list;
    }
    s.multiSelect = state_.isMultiSelectMode();
    s.ticked = state_.selectedChatRoomIds();
    s.savedExpanded = savedExpanded_;
    return s;
}

// Skips the rebuild when nothing drawn has changed, so unrelated state signals leave the row
// widgets and the scroll area's content alone. built_ forces the first pass, which a snapshot
// equal to a default Shown would otherwise suppress. shown_ is stored before rebuild() because the
// builders read it.
void ChatRoomSidebar::refresh()
{
    Shown now = current();
    if (built_ && now == shown_)
        return;
    shown_ = std::move(now);
    built_ = true;
    rebuild();
}

// Throws away the old rows and builds them again from shown_. Pointers to row widgets must
// therefore not be kept across a refresh.
void ChatRoomSidebar::rebuild()
{
    savedHeader_->setIcon(icons::icon(savedExpanded_ ? icons::material::expandLess : icons::material::expandMore, Qt::white));
    clearLayout(multiSelectSlot_->layout());
    multiSelectSlot_->layout()->addWidget(buildMultiSelectButton());

    clearLayout(savedList_);
    savedBox_->setVisible(savedExpanded_);
    // The stretch at the end of Recents stays; the rows before it go.
    clearLayout(recentsList_, 1);
    // Drops the pointers to the rows just cleared, so that showOptionsMenu() cannot find an old
    // tile, even when the loading or error branch returns early.
    recentsTiles_.clear();

    // Inserts before the trailing stretch, which keeps the order of the list. With just the
    // stretch the count is 1 and the row goes to index 0; with two rows present the count is 3 and
    // the next goes to index 2.
    const auto addRecents = [this](QWidget* w) { recentsList_->insertWidget(recentsList_->count() - 1, w); };
    if (shown_.listState == 0) {
        savedList_->addWidget(centredIndicator(savedBox_));
        addRecents(centredIndicator(recentsList_->parentWidget()));
        return;
    }
    if (shown_.listState == 2) {
        savedList_->addWidget(errorLabel(shown_.error, savedBox_));
        addRecents(errorLabel(shown_.error, recentsList_->parentWidget()));
        return;
    }
    // A room lands in exactly one section, chosen by isSave. Saved rows are built even when the
    // section is folded, since folding merely hides their box.
    for (const LlmChatModel& room : shown_.rooms) {
        if (room.isSave)
            savedList_->addWidget(buildSavedTile(room));
        else
            addRecents(buildRecentsTile(room));
    }
}

// Picks one of three buttons. Outside multi-select it is the checklist that turns the mode on; in
// the mode with no ticks it is the cross that turns it off; with ticks it is the delete button,
// reading "삭제 (3)" for three rooms. Unticking the last room brings the cross back.
QWidget* ChatRoomSidebar::buildMultiSelectButton()
{
    const int ticks = int(shown_.ticked.size());
    if (shown_.multiSelect && ticks > 0) {
        auto* remove = new QPushButton(icons::icon(icons::material::deleteIcon, colors::red),
                                       QStringLiteral("삭제 (%1)").arg(ticks), multiSelectSlot_);
        remove->setObjectName(QStringLiteral("sidebarDeleteSelected"));
        remove->setFlat(true);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 13px; padding: 0 8px; }").arg(colors::red.name()));
        connect(remove, &QPushButton::clicked, this, &ChatRoomSidebar::deleteSelectedChatRooms);
        return remove;
    }
    auto* toggle = new QToolButton(multiSelectSlot_);
    toggle->setObjectName(QStringLiteral("sidebarMultiSelect"));
    toggle->setAutoRaise(true);
    toggle->setIconSize({iconSize, iconSize});
    toggle->setCursor(Qt::PointingHandCursor);
    if (shown_.multiSelect) {
        toggle->setIcon(icons::icon(icons::material::close, colors::orange));
        toggle->setToolTip(QStringLiteral("선택 취소"));
    } else {
        toggle->setIcon(icons::icon(icons::material::checklist, Qt::white));
        toggle->setToolTip(QStringLiteral("선택하기"));
    }
    // Reads the mode at the time of the click and not from the snapshot. The rebuild that swaps
    // the icon follows from the state's change signal.
    connect(toggle, &QToolButton::clicked, this, [this] { state_.setMultiSelectMode(!state_.isMultiSelectMode()); });
    return toggle;
}

// Saved rows have no checkbox and no options button, so a click opens the room in multi-select
// mode too.
QWidget* ChatRoomSidebar::buildSavedTile(const LlmChatModel& room)
{
    auto* tile = new SidebarTile(savedBox_);
    tile->setObjectName(QStringLiteral("savedTile"));
    tile->setProperty("roomId", room.id.value_or(QString()));
    tile->setStyleSheet(QStringLiteral("QFrame#savedTile:hover { background: %1; border-radius: 8px; }")
                            .arg(colorName(palette::commandRoomHover)));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(sidePadding, 0, sidePadding, 0);
    row->setSpacing(10);
    row->addWidget(iconLabel(icons::material::star, iconSize, palette::commandSavedStar, tile));
    auto* title = new common::ElidedLabel(room.title, tile);
    title->setObjectName(QStringLiteral("roomTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; background: transparent;"));
    row->addWidget(title, 1);
    const QString id = room.id.value_or(QString());
    // The id is copied because room refers into shown_.rooms, which the next refresh replaces.
    tile->onClick = [this, id] { openRoom(id); };
    return tile;
}

QWidget* ChatRoomSidebar::buildRecentsTile(const LlmChatModel& room)
{
    const QString id = room.id.value_or(QString());
    const bool ticked = shown_.ticked.contains(id);
    auto* tile = new SidebarTile(recentsList_->parentWidget());
    tile->setObjectName(QStringLiteral("recentsTile"));
    tile->setProperty("roomId", id);
    // A ticked row uses the same colour at rest and under the pointer, so hovering does not hide
    // that it is ticked.
    tile->setStyleSheet(QStringLiteral("QFrame#recentsTile { background: %1; border-radius: 8px; }"
                                       "QFrame#recentsTile:hover { background: %2; }")
                            .arg(colorName(ticked ? palette::commandTickedRoom : QColor(Qt::transparent)),
                                 colorName(ticked ? palette::commandTickedRoom : palette::commandRoomHover)));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(sidePadding, 0, 4, 0);
    row->setSpacing(10);
    auto* title = new common::ElidedLabel(room.title, tile);
    title->setObjectName(QStringLiteral("roomTitle"));
    if (shown_.multiSelect) {
        auto* box = new QCheckBox(tile);
        box->setObjectName(QStringLiteral("recentsCheck"));
        // Set before the signal is connected; the other way round, drawing a ticked row would emit
        // toggled and write back into the state in the middle of a rebuild.
        box->setChecked(ticked);
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { state_.setChatRoomSelected(id, on); });
        row->addWidget(box);
        title->setStyleSheet(ticked ? QStringLiteral("color: %1; font-size: 14px; font-weight: 500; background: transparent;").arg(colors::lightBlue.name())
                                    : QStringLiteral("color: white; font-size: 14px; background: transparent;"));
        row->addWidget(title, 1);
        // Clicking anywhere else on the row flips the tick just as the box does. It asks the live
        // state for the current value, and the box is redrawn by the refresh that follows.
        tile->onClick = [this, id] { state_.setChatRoomSelected(id, !state_.selectedChatRoomIds().contains(id)); };
    } else {
        row->addWidget(iconLabel(icons::material::chatBubbleOutline, iconSize, Qt::white, tile));
        title->setStyleSheet(QStringLiteral("color: white; font-size: 14px; background: transparent;"));
        row->addWidget(title, 1);
        auto* more = new QToolButton(tile);
        more->setObjectName(QStringLiteral("recentsMore"));
        more->setAutoRaise(true);
        more->setIcon(icons::icon(icons::material::moreVert, Qt::white));
        more->setIconSize({iconSize, iconSize});
        more->setCursor(Qt::PointingHandCursor);
        // The menu opens on the press, not on the release.
        connect(more, &QToolButton::pressed, this, [this, id] { showOptionsMenu(id); });
        row->addWidget(more);
        tile->onClick = [this, id] { openRoom(id); };
    }
    // Lets showOptionsMenu() find the row by room id. Saved tiles are not registered.
    recentsTiles_.insert(id, tile);
    return tile;
}

// Opens the options menu beside a Recents row and tells whether it did. It returns false for an id
// without a Recents row, such as a saved room, and for a row that is hidden or has no width yet,
// because the menu's place is computed from the row's geometry.
bool ChatRoomSidebar::showOptionsMenu(const QString& roomId)
{
    QWidget* tile = recentsTiles_.value(roomId);
    QWidget* top = window();
    if (!tile || !top || !tile->isVisible() || tile->width() <= 0)
        return false;
    std::optional<LlmChatModel> room;
    for (const LlmChatModel& r : shown_.rooms) {
        if (r.id == roomId)
            room = r;
    }
    if (!room)
        return false;
    const QPoint corner = tile->mapTo(top, QPoint(0, 0));
    // The anchor is in window coordinates, 40 pixels past the row's right edge at half its height.
    // A row 260 wide and 40 high at (8, 300) gives (308, 320).
    const QPoint anchor = corner + QPoint(tile->width() + 40, tile->height() / 2);
    // Comes after the checks, so a call that fails leaves an open menu in place, while a
    // successful one never leaves two.
    removeOverlay();
    // The callbacks hold their own copy of the room, as the list may be replaced while the menu is
    // open.
    const LlmChatModel chosen = *room;
    menu_ = new SidebarOptionsMenu(
        top, anchor, [this, chosen] { renameChatRoom(chosen); }, [this, chosen] { deleteChatRoom(chosen); });
    menu_->show();
    menu_->raise();
    return true;
}

// Does nothing when no menu is open. Deletion waits for the event loop, so this may run while the
// menu is still handling an event; menu_ is cleared at once so the old menu is not used again.
void ChatRoomSidebar::removeOverlay()
{
    if (menu_)
        menu_->deleteLater();
    menu_ = nullptr;
}

void ChatRoomSidebar::openRoom(const QString& roomId)
{
    async::runDetached([rooms = &rooms_, roomId] { return rooms->openRoom(roomId); }, "opening a chat room");
}

// The dialog receives the rename as a callback that takes the new title and returns the task. It
// captures the rooms object and the id, so it does not need the sidebar.
void ChatRoomSidebar::renameChatRoom(const LlmChatModel& room)
{
    const QString id = room.id.value_or(QString());
    auto* dialog = new RenameRoomDialog(window(), [rooms = &rooms_, id](QString title) { return rooms->renameRoom(id, title); });
    dialog->open();
}

void ChatRoomSidebar::deleteChatRoom(const LlmChatModel& room)
{
    const QString id = room.id.value_or(QString());
    auto* dialog = new DeleteRoomDialog(window(), QStringLiteral("정말로 이 대화를 삭제하시겠습니까?"),
                                        [rooms = &rooms_, id] { return rooms->deleteRoom(id); });
    dialog->open();
}

// Asks once for all ticked rooms, then deletes them. Unlike the single deletion, the dialog gets
// no action here and just delivers an answer, which the detached coroutine awaits.
void ChatRoomSidebar::deleteSelectedChatRooms()
{
    const int ticks = int(state_.selectedChatRoomIds().size());
    // The button may be clicked after the ticks have gone; then no dialog appears. The count
    // serves the question's text alone, since deleteSelectedRooms() is given no ids.
    if (ticks == 0)
        return;
    auto* dialog = new DeleteRoomDialog(window(), QStringLiteral("선택된 %1개의 대화를 삭제하시겠습니까?").arg(ticks));
    // The sidebar can be destroyed while the question is open, so the coroutine holds a guarded
    // pointer and tests it after the wait before touching any member.
    QPointer<ChatRoomSidebar> self(this);
    async::runDetached(
        [self, dialog]() -> QCoro::Task<> {
            const int answer = co_await common::dialogAnswer(dialog);
            if (!self || answer != QDialog::Accepted)
                co_return;
            // The deletions run on; their report comes when every one has ended.
            CommandRooms* rooms = &self->rooms_;
            // Started as a task of its own with the plain rooms pointer, so from here on the
            // deletions no longer involve the sidebar.
            async::runDetached([rooms] { return rooms->deleteSelectedRooms(); }, "deleting chat rooms");
        },
        "confirming chat room deletion");
}

} // namespace vantorel::command
