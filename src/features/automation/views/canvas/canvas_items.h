#pragma once

#include "features/automation/models/scenario_graph.h"

#include <QGraphicsObject>
#include <QPixmap>

namespace vantorel::automation {

class ScenarioCanvas;

// Paints every connection of the scenario as a Bézier with an arrowhead,
// behind the nodes.
class ConnectionLayer : public QGraphicsItem {
public:
    ConnectionLayer(const NodeTable& nodes, const NodePositions& positions);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // The table changed: recompute the painted area and repaint.
    void refresh();

private:
    const NodeTable& nodes_;
    const NodePositions& positions_;
    QRectF bounds_;
};

// One node: an 80-pixel circle with its icon and label, a remove button on
// hover outside connection mode. Drags move it in canvas units.
class NodeItem : public QGraphicsObject {
    Q_OBJECT
public:
    NodeItem(ScenarioCanvas& canvas, ScriptNodePtr node, bool connectionMode, bool isSource);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    const ScriptNodePtr& node() const { return node_; }
    bool isHovering() const { return hovering_; }
    QColor circleColor() const;
    QGraphicsObject* removeButton() const { return remove_; }

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;

private:
    ScenarioCanvas& canvas_;
    ScriptNodePtr node_;
    bool connectionMode_;
    bool isSource_;
    bool hovering_ = false;
    bool dragged_ = false;
    QPointF lastScenePos_;
    QPixmap icon_;
    QGraphicsObject* remove_ = nullptr;
};

// A small round button drawn on the canvas.
class CanvasButton : public QGraphicsObject {
    Q_OBJECT
public:
    CanvasButton(double diameter, QColor fill, QPixmap icon, std::function<void()> onPress, QGraphicsItem* parent = nullptr);
    // A white ring of this width around the fill, with a soft shadow below.
    void setRing(double width) { ring_ = width; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void press() const
    {
        if (onPress_)
            onPress_();
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    double diameter_;
    double ring_ = 0;
    QColor fill_;
    QPixmap icon_;
    std::function<void()> onPress_;
};

// The delete button at the middle of one connection.
class ConnectionDeleteButton : public CanvasButton {
    Q_OBJECT
public:
    ConnectionDeleteButton(QString fromId, QString toId, std::function<void()> onPress);
    QString fromId, toId;
};

} // namespace vantorel::automation
