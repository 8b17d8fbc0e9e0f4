/*
 * Builds the notes sidebar: buttons to create and search, a scrolling tree of folders, notes,
 * canvases and PDFs, and the graph button. rebuild() compares a snapshot of the tree's inputs with
 * the last one drawn and, if they differ, replaces all the rows, with open folders adding their
 * children recursively. Rows turn clicks into actions and drags into JSON payloads; the drop
 * areas, one for the whole tree and one per folder, pass a payload on to the screen. Note and
 * folder rows remember list positions, so rebuild() has to follow every change of those lists.
 */
#include "features/notes/views/note_screen/note_sidebar.h"

#include "common/theme/app_icons.h"
#include "common/theme/palette.h"
#include "core/async/detached.h"
#include "core/log.h"
#include "features/notes/views/note_screen.h"
#include "features/notes/views/note_screen/note_screen_style.h"
#include "features/notes/view_models/note_screen/sidebar_moves.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel::notes {

namespace icons = common::icons;

namespace {

// The payload types a folder accepts; the area of the whole tree doesn't consult this list.
const QStringList kDroppable{"pdf", "note", "canvas", "folder"};

QToolButton* control(const icons::Glyph& glyph, const QString& tip, const QString& name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setIcon(icons::icon(glyph, style::sidebarText));
    b->setIconSize({22, 22});
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"
                                    "QToolButton:hover { background: %1; border-radius: 6px; }")
                         .arg(style::css(common::palette::notesControlHover)));
    return b;
}

} // namespace

NoteSidebar::NoteSidebar(NoteScreen& screen, const QString& name, QWidget* parent) : QWidget(parent), screen_(screen)
{
    setObjectName(name);
    // paintEvent() fills the background itself, so no style sheet background is wanted.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(0);

    auto* controls = new QHBoxLayout();
    controls->setSpacing(10);
    controls->addStretch();
    auto* canvas = control(icons::fa::paintbrush, QStringLiteral("Create Excalidraw Canvas"),
                           QStringLiteral("createCanvasButton"), this);
    auto* pdf = control(icons::material::pictureAsPdf, QStringLiteral("Select PDF File"),
                        QStringLiteral("selectPdfButton"), this);
    auto* note = control(icons::material::editNote, QStringLiteral("Create Note"), QStringLiteral("createNoteButton"), this);
    auto* folder = control(icons::material::folder, QStringLiteral("Create Folder"), QStringLiteral("createFolderButton"), this);
    auto* search = control(icons::material::search, QStringLiteral("Search Note"), QStringLiteral("searchNoteButton"), this);
    for (QToolButton* b : {canvas, pdf, note, folder, search})
        controls->addWidget(b);
    controls->addStretch();
    column->addLayout(controls);
    column->addSpacing(20);

    connect(canvas, &QToolButton::clicked, this, [this] { screen_.showCreateCanvasDialog(); });
    connect(pdf, &QToolButton::clicked, this, [this] {
        // The work can outlast both the click and the sidebar, so it holds the screen by a
        // QPointer of its own instead of going through this. The other detached tasks here follow
        // the same pattern.
        async::runDetached([s = QPointer<NoteScreen>(&screen_)]() -> QCoro::Task<> {
            if (s)
                co_await s->selectPdfFile();
        }, "import PDF");
    });
    connect(note, &QToolButton::clicked, this, [this] {
        async::runDetached([s = QPointer<NoteScreen>(&screen_)]() -> QCoro::Task<> {
            if (s)
                co_await s->createNewNote();
        }, "create note");
    });
    connect(folder, &QToolButton::clicked, this, [this] {
        async::runDetached([s = QPointer<NoteScreen>(&screen_)]() -> QCoro::Task<> {
            if (s)
                co_await s->showCreateFolderDialog();
        }, "create folder");
    });

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without this the scroll area's own background would cover the colour painted by the sidebar.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // False marks the area of the whole tree, which takes drops that no folder's area covers; the
    // missing target stands for the top level.
    auto* background = new SidebarDropArea(false, [this](QJsonObject payload) {
        async::runDetached([s = QPointer<NoteScreen>(&screen_), payload]() -> QCoro::Task<> {
            if (s)
                co_await s->dropOnTarget(payload, std::nullopt);
        }, "drop at the top level");
    }, scroll);
    background->setObjectName(name + QStringLiteral("Tree"));
    tree_ = background;
    auto* treeColumn = new QVBoxLayout(tree_);
    treeColumn->setContentsMargins(8, 0, 8, 8);
    treeColumn->setSpacing(0);
    // The rows have a layout of their own, so rebuild() can empty it without removing the stretch
    // below, which keeps the rows at the top.
    rows_ = new QVBoxLayout();
    rows_->setSpacing(0);
    treeColumn->addLayout(rows_);
    treeColumn->addStretch();
    // As the scroll area resizes its widget, the tree also fills the empty space under the rows,
    // and a drop there counts as top level.
    scroll->setWidget(tree_);
    column->addWidget(scroll, 1);

    auto* graph = new QPushButton(QStringLiteral("Graph View"), this);
    graph->setObjectName(QStringLiteral("graphViewEntry"));
    graph->setIcon(icons::icon(icons::material::accountTree, style::sidebarText, style::sidebarText));
    graph->setFixedHeight(style::graphEntryHeight);
    graph->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-top: 1px solid "
                                        "%1; background: transparent; font-size: 14px; }")
                             .arg(style::css(common::palette::notesGraphEntryRule)));
    column->addWidget(graph);
    connect(search, &QToolButton::clicked, this, [this] { screen_.toggleSearch(); });
    connect(graph, &QPushButton::clicked, this, [this] {
        async::runDetached([s = QPointer<NoteScreen>(&screen_)]() -> QCoro::Task<> {
            if (s)
                co_await s->toggleGraphView();
        }, "toggle the graph view");
    });
    // The first fill has to wait until tree_ and rows_ exist.
    rebuild();
}

void NoteSidebar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // With white underneath, any transparency in the sidebar colour blends with white instead of
    // showing what lies behind the sidebar.
    if (opaque_)
        p.fillRect(rect(), Qt::white);
    p.fillRect(rect(), style::sidebarBackground);
}

void NoteSidebar::setFolderExpanded(const QString& folderId, bool expanded)
{
    if (expanded)
        expanded_.insert(folderId);
    else
        expanded_.remove(folderId);
    // Which folders are open isn't part of the snapshot, so rebuild() would see no difference and
    // return early unless the snapshot is dropped.
    drawn_.reset();
    rebuild();
}

void NoteSidebar::rebuild()
{
    const NoteLinkLists& lists = screen_.state().linkLists();
    const NoteScreenState& state = screen_.state();
    // The snapshot must hold whatever the rows are drawn from, apart from the open folders: an
    // input left out here would change without the tree following. The PDF selection counts only
    // while the viewer shows it.
    Drawn now{screen_.notes(),
              screen_.folders(),
              lists.canvases,
              lists.pdfDocuments,
              screen_.loadError(),
              state.listedUserId(),
              state.selectedCanvasIndex(),
              state.showsPdfViewer() ? state.selectedPdfId() : std::nullopt};
    if (drawn_ == now)
        return;
    drawn_ = std::move(now);
    // takeAt() hands over the layout item but leaves its widget alive, so both are released here.
    // The widget goes by deleteLater() because a rebuild can start inside a row's own click:
    // tapping a folder runs onTap, setFolderExpanded() and then this loop.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The error row comes first and doesn't replace the tree: whatever lists there are still
    // follow below it.
    if (!screen_.loadError().isEmpty()) {
        auto* error = new QWidget(tree_);
        error->setObjectName(QStringLiteral("loadErrorRow"));
        auto* col = new QVBoxLayout(error);
        col->setContentsMargins(4, 4, 4, 8);
        auto* text = new QLabel(screen_.loadError(), error);
        text->setWordWrap(true);
        text->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(common::palette::notesLoadError.name()));
        col->addWidget(text);
        auto* retry = new QToolButton(error);
        retry->setObjectName(QStringLiteral("loadRetryButton"));
        retry->setText(QStringLiteral("다시 시도"));
        retry->setStyleSheet(QStringLiteral("color: white;"));
        connect(retry, &QToolButton::clicked, this, [this] {
            async::runDetached([s = QPointer<NoteScreenState>(&screen_.state())]() -> QCoro::Task<> {
                if (s)
                    co_await s->start();
            }, "retry loading notes");
        });
        col->addWidget(retry);
        rows_->addWidget(error);
    }
    const auto& folders = screen_.folders();
    for (int i = 0; i < folders.size(); ++i) {
        // Only folders without a parent start here; the others are added by their parent's
        // addFolder() while that parent is open.
        if (!folders[i].parentId)
            addFolder(rows_, i, 0);
    }
    const auto& notes = screen_.notes();
    for (int i = 0; i < notes.size(); ++i) {
        if (!notes[i].folderId)
            addNote(rows_, i, 0);
    }
    addCanvases(rows_, std::nullopt, 0);
    addPdfs(rows_, std::nullopt, 0);
}

// Draws a folder as a drop area that holds its row and, while it is open, its children one level
// deeper. A drop on a child's row therefore lands in this folder, unless the child is a folder
// with an area of its own.
void NoteSidebar::addFolder(QVBoxLayout* into, int folderIndex, int depth)
{
    const FolderModel folder = screen_.folders()[folderIndex];
    const QString id = folder.id.value_or(QString());
    auto* area = new SidebarDropArea(true, [this, id](QJsonObject payload) {
        async::runDetached([s = QPointer<NoteScreen>(&screen_), payload, id]() -> QCoro::Task<> {
            if (s)
                co_await s->dropOnTarget(payload, FolderTarget(id));
        }, "drop on a folder");
    }, tree_);
    area->setObjectName(QStringLiteral("folderArea_") + folder.folderName);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The row keeps the value it was built with, which stays right because each toggle rebuilds
    // the tree with new rows.
    const bool open = expanded_.contains(id);
    // The payload names the folder by id and also by its present position in the list.
    const QJsonObject payload{{"type", "folder"}, {"id", id}, {"index", folderIndex}};
    QPointer<SidebarDropArea> anchorArea(area);
    auto* row = new SidebarRow(folderIcon, folder.folderName, depth, payload,
                               {.onTap = [this, id, open] { setFolderExpanded(id, !open); },
                                .onMore = [this, folderIndex](QPoint global) {
                                    // The point moves left and up from the click: one at (240,
                                    // 100) on the screen passes on (80, 90).
                                    const QPoint at = screen_.mapFromGlobal(global) - QPoint(160, 10);
                                    screen_.showFolderContextMenu(folderIndex, at);
                                }},
                               area);
    row->setObjectName(QStringLiteral("folderRow_") + folder.folderName);
    column->addWidget(row);
    QPointer<SidebarRow> anchorRow(row);
    // Rows ignore right clicks, so one on a child note also ends up here and opens the menu of the
    // folder around it, placed at the folder's own row. With nested folders the innermost area
    // takes it.
    area->setSecondaryClick([this, folderIndex, anchorRow] {
        if (anchorRow)
            screen_.showFolderContextMenu(folderIndex, anchorRow->mapTo(&screen_, QPoint(0, 0)));
    });
    if (open) {
        bool empty = true;
        const auto& folders = screen_.folders();
        for (int i = 0; i < folders.size(); ++i) {
            // The first test matters: two empty optionals compare equal, so a folder without an id
            // would otherwise match each top-level folder, itself included, and recurse without
            // end.
            if (folders[i].parentId && folders[i].parentId == folder.id) {
                addFolder(column, i, depth + 1);
                empty = false;
            }
        }
        const auto& notes = screen_.notes();
        for (int i = 0; i < notes.size(); ++i) {
            // Here too the first test keeps top-level notes out of a folder that has no id.
            if (notes[i].folderId && notes[i].folderId == folder.id) {
                addNote(column, i, depth + 1);
                empty = false;
            }
        }
        // The helpers return whether they added a row; the empty text appears only if no kind of
        // child did.
        if (addCanvases(column, folder.id, depth + 1))
            empty = false;
        if (addPdfs(column, folder.id, depth + 1))
            empty = false;
        if (empty)
            addEmptyText(column, depth + 1);
    }
    into->addWidget(area);
}

void NoteSidebar::addNote(QVBoxLayout* into, int noteIndex, int depth)
{
    const NoteModel& note = screen_.notes()[noteIndex];
    const bool own = screen_.state().listedUserId() == note.creatorId;
    // Only the user's own notes move or go: another user's note would leave the
    // list though nothing changed in the backend.
    std::optional<QJsonObject> payload;
    // For another user's note the payload stays empty, which stops the row from starting a drag,
    // and no onMore is set, which removes its menu icon.
    if (own) {
        QJsonObject p{{"type", "note"}, {"index", noteIndex}, {"id", note.id.value_or(QString())}};
        // The key is left out for a top-level note rather than sent empty.
        if (note.folderId)
            p.insert(QStringLiteral("folderId"), *note.folderId);
        payload = p;
    }
    const bool topLevel = !note.folderId;
    SidebarRow::Actions actions;
    actions.onTap = [this, noteIndex, topLevel] {
        async::runDetached([s = QPointer<NoteScreen>(&screen_), noteIndex, topLevel]() -> QCoro::Task<> {
            if (!s)
                co_return;
            // The open note is saved first only when a top-level note other than the selected one
            // is tapped; tapping the selected note again skips the save.
            if (topLevel && s->selectedNoteIndex() != noteIndex)
                co_await s->state().saveBeforeMovingOn();
            // The screen can be destroyed during the save, so the pointer is tested a second time.
            if (s)
                co_await s->selectNote(noteIndex);
        }, "open note");
    };
    if (own) {
        actions.onMore = [this, noteIndex](QPoint global) {
            screen_.showContextMenu(noteIndex, screen_.mapFromGlobal(global) - QPoint(160, 10));
        };
    }
    auto* row = new SidebarRow(noteIcon, note.title, depth, payload, std::move(actions), tree_);
    row->setObjectName(QStringLiteral("noteRow_") + note.title);
    // Adding the row to a folder's column moves it from tree_ to that folder's area; this is how
    // drops and right clicks on it reach the folder.
    into->addWidget(row);
}

void NoteSidebar::addEmptyText(QVBoxLayout* into, int depth)
{
    auto* text = new QLabel(QStringLiteral("폴더가 비어 있습니다"), tree_);
    text->setObjectName(QStringLiteral("emptyFolderText"));
    text->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; background: transparent;")
                            .arg(common::themecolors::grey.name()));
    // At depth 2 the text starts at 2 * 16 + 8 = 40 pixels.
    text->setContentsMargins(depth * style::indent + 8, 4, 0, 4);
    into->addWidget(text);
}

SidebarRow::SidebarRow(int iconKind, const QString& title, int depth, std::optional<QJsonObject> payload,
                       Actions actions, QWidget* parent)
    : QWidget(parent), iconKind_(iconKind), title_(title), payload_(std::move(payload)), actions_(std::move(actions))
{
    setFixedHeight(style::rowHeight);
    setCursor(Qt::PointingHandCursor);
    // The indent is a margin, so the row keeps its full width for the mouse while painting stays
    // within contentsRect(); depth 2 shifts it by 32 pixels.
    setContentsMargins(depth * style::indent, 0, 0, 0);
    setMouseTracking(true);
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = contentsRect();
    if (selected_)
        p.fillRect(r, common::palette::notesRowSelected);
    // The hover colour goes on top of the selection colour, so a selected row can show both.
    if (hovered_)
        p.fillRect(r, style::rowHover);
    const icons::Glyph glyph = sidebarGlyph(iconKind_);
    const QColor iconColor = sidebarIconColor(iconKind_);
    p.drawPixmap(r.left() + 6, r.top() + (r.height() - 18) / 2, icons::pixmap(glyph, 18, iconColor, devicePixelRatioF()));
    // The 26 pixels match the click zone in mouseReleaseEvent() and must change with it. A row
    // with 250 pixels of content leaves 250 - 30 - 26 = 194 for the title.
    const int moreSpace = actions_.onMore ? 26 : 6;
    QFont f = font();
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(style::sidebarText);
    const QRect textRect(r.left() + 30, r.top(), r.width() - 30 - moreSpace, r.height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(title_, Qt::ElideRight, textRect.width()));
    if (actions_.onMore)
        p.drawPixmap(r.right() - 22, r.top() + (r.height() - 18) / 2,
                     icons::pixmap(icons::material::moreVert, 18, style::sidebarMuted, devicePixelRatioF()));
}

void SidebarRow::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void SidebarRow::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

void SidebarRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore(); // a right click goes to the folder around the row
        return;
    }
    // A press decides nothing yet: enough movement turns it into a drag, a release before that
    // into a click.
    pressed_ = true;
    pressAt_ = event->position().toPoint();
}

void SidebarRow::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking sends moves without a button too, hence the test of pressed_. A row without a
    // payload never drags, so its release still counts as a click.
    if (!pressed_ || !payload_ || (event->position().toPoint() - pressAt_).manhattanLength() <
                                      QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so that a release afterwards isn't taken for a tap.
    pressed_ = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragPayload::toMime(*payload_));
    drag->setPixmap(dragChip());
    // The chip is held where the row was grabbed, counted without the indent: a press at x 50 in a
    // row at depth 2 gives 50 - 32 = 18.
    drag->setHotSpot(pressAt_ - contentsRect().topLeft());
    // exec() waits for the drop while events go on being handled, and a drop can lead to a rebuild
    // that deletes this row, so no member may be used after it.
    drag->exec(Qt::MoveAction);
}

void SidebarRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Not pressed means that a drag has used up the press or that it didn't begin here with the
    // left button.
    if (!pressed_ || event->button() != Qt::LeftButton)
        return;
    pressed_ = false;
    const QRect r = contentsRect();
    // With content from 0 to 249 the zone begins at 223, a little left of the icon drawn at 227,
    // so a near miss still opens the menu.
    if (actions_.onMore && event->position().x() >= r.right() - 26) {
        actions_.onMore(event->globalPosition().toPoint());
        return;
    }
    if (actions_.onTap)
        actions_.onTap();
}

QPixmap SidebarRow::dragChip() const
{
    const QSize size(std::min(width(), 220), style::rowHeight);
    // The pixmap is sized in device pixels: at a ratio of 2 a chip of 220 by 32 holds 440 by 64.
    // Once the ratio is set, painting goes on in logical units.
    QPixmap chip(size * devicePixelRatioF());
    chip.setDevicePixelRatio(devicePixelRatioF());
    chip.fill(Qt::transparent);
    QPainter p(&chip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(style::dragChip);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRect(QPoint(0, 0), size), 6, 6);
    const icons::Glyph glyph = sidebarGlyph(iconKind_);
    p.drawPixmap(6, (size.height() - 18) / 2,
                 icons::pixmap(glyph, 18, iconKind_ == pdfIcon ? style::danger : QColor(Qt::white), devicePixelRatioF()));
    p.setPen(Qt::white);
    p.drawText(QRect(30, 0, size.width() - 36, size.height()), Qt::AlignVCenter,
               fontMetrics().elidedText(title_, Qt::ElideRight, size.width() - 36));
    return chip;
}

SidebarDropArea::SidebarDropArea(bool folder, Drop onDrop, QWidget* parent)
    : QWidget(parent), folder_(folder), onDrop_(std::move(onDrop))
{
    setAcceptDrops(true);
}

// Asked on entering, on each move and again at the drop, so that the cursor's answer and the drop
// follow the same rule.
bool SidebarDropArea::accepts(const QMimeData* mime) const
{
    const std::optional<QJsonObject> payload = dragPayload::fromMime(mime);
    // Drags that carry no readable row payload, such as ones from other programs, are refused.
    if (!payload)
        return false;
    // The area of the whole tree takes any readable payload; only folders check the type.
    if (!folder_)
        return true;
    const QString type = payload->value(QStringLiteral("type")).toString();
    vlog::debug("🤔 드롭 가능 여부 확인: ", type);
    return kDroppable.contains(type);
}

void SidebarDropArea::dragEnterEvent(QDragEnterEvent* event)
{
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarDropArea::dragMoveEvent(QDragMoveEvent* event)
{
    if (accepts(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarDropArea::dropEvent(QDropEvent* event)
{
    const std::optional<QJsonObject> payload = dragPayload::fromMime(event->mimeData());
    if (!payload || !accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    // The event is answered before the payload is handed on, because the callback starts detached
    // work whose outcome can't be reported back to the drag.
    event->acceptProposedAction();
    onDrop_(*payload);
}

void SidebarDropArea::mousePressEvent(QMouseEvent* event)
{
    // Only a folder's area handles a right click, and returning here keeps it from the folders
    // around it. Other presses go to the base class, which lets them travel on to the parent.
    if (folder_ && event->button() == Qt::RightButton && onSecondary_) {
        onSecondary_();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace vantorel::notes
