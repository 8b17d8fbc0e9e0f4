/*
 * Shows a script graph as movable circles in a graphics view and lets the user pan, zoom, connect
 * and drop files on it. rebuild discards the scene and makes new items from the root, while
 * refreshConnections keeps the existing items and brings them in line with the changed graph.
 * Positions live in a map owned by the caller, which must outlive the view; the line layer reads
 * the same map, so a drag writes there first and then repaints. Panning, wheel zoom and centring
 * all end in setViewTransform, which stores the scale and offset that applyTransform turns into
 * scroll bar values.
 */
#include "features/automation/views/canvas/scenario_canvas.h"

#include "common/theme/app_icons.h"
#include "core/log.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/canvas/add_options_dialog.h"
#include "features/automation/views/canvas/canvas_items.h"

#include <QDragEnterEvent>
#include <QGraphicsScene>
#include <QMimeData>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vantorel::automation {

namespace icons = common::icons;

namespace {
// Far beyond any canvas: the pan has no boundary a user meets.
constexpr double sceneReach = 1.0e6;
} // namespace

ScenarioCanvas::ScenarioCanvas(QSize windowSize, NodePositions& positions, CanvasCallbacks callbacks, QWidget* parent)
    : QGraphicsView(parent), canvasSize_(3.0 * windowSize.width(), 3.0 * windowSize.height()), positions_(positions),
      callbacks_(std::move(callbacks)), scene_(new QGraphicsScene(this))
{
    setObjectName(QStringLiteral("scenarioCanvas"));
    // The scroll bars can move only within the scene rectangle, so its size is what leaves room
    // for panning.
    scene_->setSceneRect(-sceneReach, -sceneReach, 2 * sceneReach, 2 * sceneReach);
    scene_->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene_);
    // Hidden bars still hold the scroll position, and applyTransform sets it through them.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With an anchor, Qt would scroll by itself on a scale change or resize and work against
    // applyTransform.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHint(QPainter::Antialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setFrameShape(QFrame::NoFrame);
    setBackgroundBrush(style::grey900);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    applyTransform();
}

// The scene is a child of the view, so without this Qt would delete it in the base destructor,
// after nodes_ and the other members are gone.
ScenarioCanvas::~ScenarioCanvas()
{
    // The items refer to this view's tables: take them down first.
    scene_->clear();
}

void ScenarioCanvas::rebuild(const ScriptNodePtr& root, bool connectionMode, const std::optional<QString>& sourceId)
{
    root_ = root;
    connectionMode_ = connectionMode;
    // Drop the raw pointers before scene_->clear() deletes the items they point to.
    items_.clear();
    deleteButtons_.clear();
    lines_ = nullptr;
    addButton_ = nullptr;
    scene_->clear();
    nodes_ = allNodesAsMap(root);
    if (!root || root->children.isEmpty()) {
        const double d = 2.0 * style::addRootRadius;
        auto* add = new CanvasButton(d, Qt::black, icons::pixmap(icons::material::add, 30, Qt::white, 2.0), [this] {
            if (callbacks_.onAddToEmpty)
                callbacks_.onAddToEmpty();
        });
        add->setToolTip(QStringLiteral("Add Script or Router"));
        add->setPos(canvasSize_.width() / 2 - style::addRootRadius, canvasSize_.height() / 2 - style::addRootRadius);
        scene_->addItem(add);
        addButton_ = add;
        return;
    }
    const qsizetype before = positions_.size();
    placeNewNodes(nodes_.order, positions_, canvasSize_);
    // The root entry is left out of the node count because it gets no circle.
    vlog::info("[ScenarioCanvas] nodes: ", nodes_.order.size() - 1, ", placed now: ", positions_.size() - before);
    lines_ = new ConnectionLayer(nodes_, positions_);
    scene_->addItem(lines_);
    for (const ScriptNodePtr& node : nodes_.order) {
        if (node->id == QStringLiteral("root"))
            continue;
        auto* item = new NodeItem(*this, node, connectionMode, sourceId && *sourceId == node->id);
        item->setPos(positions_.value(node->id));
        scene_->addItem(item);
        items_.insert(node->id, item);
    }
    rebuildDeleteButtons();
}

void ScenarioCanvas::rebuildDeleteButtons()
{
    for (ConnectionDeleteButton* button : std::as_const(deleteButtons_))
        delete button;
    deleteButtons_.clear();
    if (!connectionMode_)
        return;
    for (const ScriptNodePtr& node : nodes_.order) {
        // A node without a position would yield the point (0, 0) from value(), so its connections
        // get no button.
        if (node->id == QStringLiteral("root") || !positions_.contains(node->id))
            continue;
        for (const QString& next : node->nextNodes) {
            if (!positions_.contains(next))
                continue;
            // The handler keeps its own copies of both ids, which stay valid while
            // removeConnection edits the lists they came from.
            const QString from = node->id;
            auto* button = new ConnectionDeleteButton(from, next, [this, from, next] { removeConnection(from, next); });
            button->setPos(connectionDeleteButtonPosition(positions_.value(from), positions_.value(next)));
            scene_->addItem(button);
            deleteButtons_.append(button);
        }
    }
}

// Removes the items of nodes that left the graph, but makes none for nodes that joined it; those
// need rebuild.
void ScenarioCanvas::refreshConnections()
{
    nodes_ = allNodesAsMap(root_);
    for (auto it = items_.begin(); it != items_.end();) {
        if (!nodes_.byId.contains(it.key())) {
            delete it.value();
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    if (lines_)
        lines_->refresh();
    rebuildDeleteButtons();
}

// Takes a delta in canvas units: a node at (100, 50) moved by (5, -3) ends at (105, 47). The map
// is written first because the item, the lines and the buttons are all placed from it.
void ScenarioCanvas::nodeMoved(const QString& id, QPointF delta)
{
    positions_[id] += delta;
    if (NodeItem* item = items_.value(id))
        item->setPos(positions_.value(id));
    if (lines_)
        lines_->refresh();
    for (ConnectionDeleteButton* button : std::as_const(deleteButtons_)) {
        if (button->fromId == id || button->toId == id)
            button->setPos(connectionDeleteButtonPosition(positions_.value(button->fromId), positions_.value(button->toId)));
    }
}

void ScenarioCanvas::nodeTapped(const ScriptNodePtr& node)
{
    if (connectionMode_) {
        if (callbacks_.onNodeTap)
            callbacks_.onNodeTap(node);
        return;
    }
    showNodeOptions(node);
}

void ScenarioCanvas::showNodeOptions(const ScriptNodePtr& node)
{
    QList<AddOption> extra;
    // Custom scripts get a view entry, then either an edit entry or a notice without a handler,
    // depending on canEdit for the signed-in user. With no signedInUser callback, canEdit is asked
    // with no user.
    if (node->isCustomScript) {
        extra.append({QStringLiteral("viewCode"), QString(), icons::material::visibility, QStringLiteral("View Code"),
                      QString(), true, [this, node] {
                          if (callbacks_.onViewCode)
                              callbacks_.onViewCode(node);
                      }});
        const std::optional<QString> user = callbacks_.signedInUser ? callbacks_.signedInUser() : std::nullopt;
        if (node->canEdit(user)) {
            extra.append({QStringLiteral("editScript"), QString(), icons::material::edit, QStringLiteral("Edit Script"),
                          QString(), true, [this, node] {
                              if (callbacks_.onEditScript)
                                  callbacks_.onEditScript(node);
                          }});
        } else {
            extra.append({QStringLiteral("editRestricted"), QString(), style::glyphs::block,
                          QStringLiteral("Edit Restricted"), QStringLiteral("You cannot edit this script"), false, {}});
        }
    }
    showAddOptionsDialog(
        this,
        [this, node] {
            if (callbacks_.onAddCustomScript)
                callbacks_.onAddCustomScript(node);
        },
        [this, node] {
            if (callbacks_.onAddSavedScript)
                callbacks_.onAddSavedScript(node);
        },
        extra);
}

void ScenarioCanvas::removeConnection(const QString& fromId, const QString& toId)
{
    // A connection is recorded at both ends, so both nodes must be found before either is changed;
    // otherwise one side could keep half of it.
    const ScriptNodePtr from = nodes_.byId.value(fromId);
    const ScriptNodePtr to = nodes_.byId.value(toId);
    if (!from || !to)
        return;
    from->removeConnection(toId);
    to->removePreviousConnection(fromId);
    // Deleting the pressed button inside its own event: later.
    QMetaObject::invokeMethod(this, [this] { refreshConnections(); }, Qt::QueuedConnection);
}

NodeItem* ScenarioCanvas::nodeItem(const QString& id) const { return items_.value(id); }

void ScenarioCanvas::setViewTransform(double zoom, QPointF translation)
{
    zoom_ = std::clamp(zoom, style::minZoom, style::maxZoom);
    translation_ = translation;
    applyTransform();
}

// For a 1200 × 900 area the offset is (-800, -600) in viewport pixels. On a canvas three times
// that size, the middle (1800, 1350) then appears at (640, 480), close to the middle of the area.
void ScenarioCanvas::centerContent(QSize area)
{
    setViewTransform(0.8, QPointF(-area.width() / 1.5, -area.height() / 1.5));
}

void ScenarioCanvas::panBy(QPointF viewportDelta) { setViewTransform(zoom_, translation_ + viewportDelta); }

void ScenarioCanvas::zoomAt(QPointF viewportPoint, double factor)
{
    // Clamp before working out the offset, or the view would drift when zooming on at a limit.
    // From zoom 1 and offset (0, 0), doubling at (200, 100) gives offset (-200, -100), and 2 × 200
    // - 200 is 200 again.
    const double next = std::clamp(zoom_ * factor, style::minZoom, style::maxZoom);
    // The canvas point under the pointer stays under it.
    const QPointF canvasPoint = (viewportPoint - translation_) / zoom_;
    setViewTransform(next, viewportPoint - next * canvasPoint);
}

QPointF ScenarioCanvas::canvasToViewport(QPointF canvasPoint) const { return zoom_ * canvasPoint + translation_; }

void ScenarioCanvas::applyTransform()
{
    // The scale must be set first, since mapFromScene depends on it.
    setTransform(QTransform::fromScale(zoom_, zoom_));
    // Scroll so that the scene origin lands at the translation.
    const QPointF origin = mapFromScene(QPointF(0, 0));
    // Raising a scroll value moves the content left or up. With the origin at (50, 30) and a
    // wanted offset of (20, 40), the bars change by +30 and -10.
    const QPointF shift = origin - translation_;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(shift.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(shift.y())));
}

void ScenarioCanvas::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // The base class adjusts the scroll ranges to the new size, so the stored offset is applied
    // again afterwards.
    applyTransform();
}

void ScenarioCanvas::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units: 240 gives two steps and a factor of 1.21, -120 a factor of
    // about 0.91. Purely horizontal scrolling gives 0 and is left alone.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    zoomAt(event->position(), std::pow(1.1, steps));
    event->accept();
}

void ScenarioCanvas::mousePressEvent(QMouseEvent* event)
{
    // The scene gets the press first. If an item grabs the mouse, the drag belongs to that item
    // and no pan starts.
    QGraphicsView::mousePressEvent(event);
    if (event->isAccepted() && scene_->mouseGrabberItem())
        return;
    if (event->button() == Qt::LeftButton) {
        panFrom_ = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
    }
}

void ScenarioCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (panFrom_) {
        const QPoint now = event->position().toPoint();
        panBy(QPointF(now - *panFrom_));
        // Each move pans by the distance since the last one, so the start point must follow the
        // pointer.
        panFrom_ = now;
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void ScenarioCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (panFrom_) {
        panFrom_.reset();
        viewport()->unsetCursor();
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

void ScenarioCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

// Qt asks again on each move, and the base class would let the scene items decide, so the drag
// must be accepted here too.
void ScenarioCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ScenarioCanvas::dropEvent(QDropEvent* event)
{
    // Web addresses in the drop are passed over, and a drop without local files sends no signal.
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit filesDropped(paths);
}

} // namespace vantorel::automation
