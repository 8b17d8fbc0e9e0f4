/*
 * Draws the scenario graph and turns mouse input on it into calls to the canvas. One layer paints
 * all connections beneath the nodes, working from the node table and the positions; it has to be
 * refreshed when positions change so that its bounds still cover the lines. A node item paints
 * itself and reports drags and taps, but leaves moving to the canvas. Round buttons serve both as
 * a node's remove button and as the delete button of a connection.
 */
#include "features/automation/views/canvas/canvas_items.h"

#include "common/theme/app_icons.h"
#include "features/automation/views/automation_style.h"
#include "features/automation/views/canvas/scenario_canvas.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

namespace vantorel::automation {

namespace icons = common::icons;

namespace {
// 80 for the circle and a gap of 4 put the label at 84; with its height of 30 it ends at 114.
constexpr double labelTop = style::nodeCircle + 4;
constexpr double labelHeight = 30;
constexpr double removeSize = 24;
} // namespace

ConnectionLayer::ConnectionLayer(const NodeTable& nodes, const NodePositions& positions)
    : nodes_(nodes), positions_(positions)
{
    // Takes no presses, so they go to whatever lies beneath the large area of this layer.
    setAcceptedMouseButtons(Qt::NoButton);
    // Below items at the default depth of 0, so the lines run behind the nodes.
    setZValue(-1);
    refresh();
}

QRectF ConnectionLayer::boundingRect() const { return bounds_; }

void ConnectionLayer::refresh()
{
    // The curves reach 100 past their ends and the anchors sit inside the node
    // views: the placed nodes' area with a margin holds every line.
    QRectF area;
    // The size of 1 by 1 matters: uniting rectangles ignores one without width and height, so a
    // bare point would not count.
    for (auto it = positions_.begin(); it != positions_.end(); ++it)
        area |= QRectF(it.value(), QSizeF(1, 1));
    // Has to come before bounds_ changes, as the scene still needs the old rectangle to update its
    // index and repaint.
    prepareGeometryChange();
    // A single node at (0, 0) gives an area from (-200, -200) to (301, 301). Without placed nodes
    // the bounds stay empty.
    bounds_ = area.isNull() ? QRectF() : area.adjusted(-200, -200, 300, 300);
    update();
}

void ConnectionLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QColor line = style::lineColor;
    line.setAlphaF(0.7);
    const QPen linePen(line, 3);
    const QPen outline(Qt::white, 1);
    const QRectF exposed = option->exposedRect;
    for (const ScriptNodePtr& node : nodes_.order) {
        // Links that leave the root node are not drawn.
        if (node->id == QStringLiteral("root"))
            continue;
        const auto from = positions_.constFind(node->id);
        if (from == positions_.cend())
            continue;
        for (const QString& nextId : node->nextNodes) {
            const auto to = positions_.constFind(nextId);
            // A link to a node without a position has no end to draw to and is skipped.
            if (to == positions_.cend())
                continue;
            const ConnectionShape s = connectionShape(*from, *to);
            QPainterPath path(s.start);
            path.cubicTo(s.control1, s.control2, s.end);
            QPolygonF arrow{s.tip, s.wing1, s.wing2};
            // The rectangle of the control points encloses the whole curve and is cheaper than its
            // exact bounds. A line is skipped only if neither curve nor arrowhead can touch the
            // exposed area.
            if (!exposed.intersects(path.controlPointRect().united(arrow.boundingRect())))
                continue;
            // Set again for each line, because the arrowhead leaves its own pen and brush behind,
            // and a brush would fill the curve.
            painter->setPen(linePen);
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(path);
            painter->setPen(outline);
            painter->setBrush(style::lineColor);
            painter->drawPolygon(arrow);
        }
    }
}

NodeItem::NodeItem(ScenarioCanvas& canvas, ScriptNodePtr node, bool connectionMode, bool isSource)
    : canvas_(canvas), node_(std::move(node)), connectionMode_(connectionMode), isSource_(isSource)
{
    setAcceptHoverEvents(true);
    setToolTip(node_->name);
    icon_ = icons::pixmap(node_->isCustomScript ? icons::material::code : icons::material::description,
                          style::nodeIconSize, Qt::white, 2.0);
    // A child of this item, so it moves and dies with the node, and the captured this stays valid
    // for as long as the button exists.
    auto* remove = new CanvasButton(removeSize, style::red, icons::pixmap(icons::material::close, 16, Qt::white, 2.0),
                                    [this] {
                                        if (canvas_.callbacks().onRemoveNode)
                                            canvas_.callbacks().onRemoveNode(node_);
                                    },
                                    this);
    // The top right corner: 100 - 24 puts it at x 76.
    remove->setPos(style::nodeViewWidth - removeSize, 0);
    remove->setVisible(false);
    remove_ = remove;
}

QRectF NodeItem::boundingRect() const
{
    // The margin of 6 holds the source glow: its frame starts at -2 and half of its pen of 6
    // reaches out to -5. Any paint beyond this rectangle could leave traces when the node moves.
    return QRectF(-6, -6, style::nodeViewWidth + 12, labelTop + labelHeight + 12);
}

QColor NodeItem::circleColor() const
{
    // Tested first, so the source stays fully opaque while the other nodes fade to 70 percent in
    // connection mode.
    if (connectionMode_ && isSource_)
        return style::sourceNodeColor;
    QColor c = node_->isCustomScript ? style::customNodeColor : style::scriptNodeColor;
    if (connectionMode_)
        c.setAlphaF(0.7);
    return c;
}

void NodeItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF circle((style::nodeViewWidth - style::nodeCircle) / 2.0, 0, style::nodeCircle, style::nodeCircle);
    if (connectionMode_ && isSource_) {
        // The wide, half transparent stroke goes first and the narrow solid one on top, which
        // leaves a soft edge on both sides of the frame.
        QColor glow = style::orange;
        glow.setAlphaF(0.5);
        painter->setPen(QPen(glow, 6));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(-2, -2, style::nodeViewWidth + 4, labelTop + labelHeight + 4), 12, 12);
        painter->setPen(QPen(style::orange, 3));
        painter->drawRoundedRect(QRectF(-2, -2, style::nodeViewWidth + 4, labelTop + labelHeight + 4), 12, 12);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(circleColor());
    painter->drawEllipse(circle);
    // The circle spans x 10 to 90 and y 0 to 80, so its centre is (50, 40) and the icon starts at
    // (35, 25).
    const QRectF iconRect(circle.center() - QPointF(style::nodeIconSize / 2.0, style::nodeIconSize / 2.0),
                          QSizeF(style::nodeIconSize, style::nodeIconSize));
    painter->drawPixmap(iconRect, icon_, icon_.rect());
    QFont font = painter->font();
    font.setPixelSize(11);
    painter->setFont(font);
    painter->setPen(Qt::white);
    // Two lines at most: a longer name is cut at the label's edge.
    const QRectF labelRect(0, labelTop, style::nodeViewWidth, labelHeight);
    painter->setClipRect(labelRect);
    painter->drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, node_->name);
    painter->setClipping(false);
}

void NodeItem::hoverEnterEvent(QGraphicsSceneHoverEvent*)
{
    hovering_ = true;
    // Removal is not offered in connection mode, where a press on a node is meant as a tap.
    remove_->setVisible(!connectionMode_);
}

void NodeItem::hoverLeaveEvent(QGraphicsSceneHoverEvent*)
{
    hovering_ = false;
    remove_->setVisible(false);
}

void NodeItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // An ignored press is offered to what lies beneath, and this item then gets no move or release
    // for it.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Each press starts as a possible tap; the first real movement turns it into a drag.
    dragged_ = false;
    lastScenePos_ = event->scenePos();
    event->accept();
}

void NodeItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    // Leaves dragged_ false, so in connection mode a release counts as a tap even if the pointer
    // has moved.
    if (connectionMode_)
        return;
    // Scene coordinates: the node stays under the pointer at every zoom.
    const QPointF delta = event->scenePos() - lastScenePos_;
    if (delta.isNull())
        return;
    dragged_ = true;
    // Each move reports only the step since the last one: a pointer going from x 100 to 110 and
    // 115 gives 10 and then 5.
    lastScenePos_ = event->scenePos();
    canvas_.nodeMoved(node_->id, delta);
}

void NodeItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // A drag must not end as a tap as well.
    if (event->button() != Qt::LeftButton || dragged_)
        return;
    canvas_.nodeTapped(node_);
}

// Qt sends this in place of the second press, so the first click has already been reported as a
// tap.
void NodeItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent*)
{
    if (canvas_.callbacks().onNodeDoubleTap)
        canvas_.callbacks().onNodeDoubleTap(node_);
}

CanvasButton::CanvasButton(double diameter, QColor fill, QPixmap icon, std::function<void()> onPress,
                           QGraphicsItem* parent)
    : QGraphicsObject(parent), diameter_(diameter), fill_(std::move(fill)), icon_(std::move(icon)),
      onPress_(std::move(onPress))
{
    setCursor(Qt::PointingHandCursor);
}

QRectF CanvasButton::boundingRect() const { return QRectF(0, 0, diameter_, diameter_); }

void CanvasButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // Drawn 1 inside the bounds to leave room for the smoothed edge.
    const QRectF circle = boundingRect().adjusted(1, 1, -1, -1);
    painter->setPen(Qt::NoPen);
    if (ring_ > 0) {
        painter->setBrush(style::nodeShadow);
        painter->drawEllipse(circle.translated(0, 1.5));
        painter->setPen(QPen(Qt::white, ring_));
    }
    painter->setBrush(fill_);
    // A pen lies half on each side of the outline, so the circle shrinks by half the ring. With
    // diameter 24 and ring 2 the outline runs from 2 to 22 and the ring's outer edge from 1 to 23.
    painter->drawEllipse(ring_ > 0 ? circle.adjusted(ring_ / 2, ring_ / 2, -ring_ / 2, -ring_ / 2) : circle);
    // The pixmap's width is in device pixels: 32 at a ratio of 2 is a side of 16, placed at (24 -
    // 16) / 2 = 4. The icon is taken to be square.
    const double side = icon_.width() / icon_.devicePixelRatio();
    const QRectF target(QPointF((diameter_ - side) / 2, (diameter_ - side) / 2), QSizeF(side, side));
    painter->drawPixmap(target, icon_, icon_.rect());
}

// Accepting makes this button receive the release. It also keeps the press from a node underneath,
// which would otherwise start a drag or tap.
void CanvasButton::mousePressEvent(QGraphicsSceneMouseEvent* event) { event->accept(); }

void CanvasButton::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Acts on release and only inside the bounds, so sliding off the button cancels the press. The
    // test uses the square, not the circle.
    if (event->button() == Qt::LeftButton && boundingRect().contains(event->pos()))
        press();
}

namespace {
QColor deleteFill()
{
    QColor c = style::red;
    c.setAlphaF(0.8);
    return c;
}
} // namespace

ConnectionDeleteButton::ConnectionDeleteButton(QString from, QString to, std::function<void()> onPress)
    : CanvasButton(style::deleteButtonSize, deleteFill(), icons::pixmap(icons::material::close, 14, Qt::white, 2.0),
                   std::move(onPress)),
      fromId(std::move(from)), toId(std::move(to))
{
    // Above both the lines at -1 and items at the default depth of 0, so it can be pressed where
    // they overlap.
    setZValue(2);
    // A ring above 0 also switches on the shadow in paint.
    setRing(2);
}

} // namespace vantorel::automation
