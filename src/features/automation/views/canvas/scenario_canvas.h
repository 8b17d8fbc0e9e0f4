#pragma once

#include "features/automation/models/scenario_graph.h"

#include <QGraphicsView>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QGraphicsScene;

namespace vantorel::automation {

class ConnectionLayer;
class NodeItem;
class ConnectionDeleteButton;

// What the canvas hands back to the scenario screen.
struct CanvasCallbacks {
    std::function<void(ScriptNodePtr)> onNodeTap;
    std::function<void(ScriptNodePtr)> onNodeDoubleTap;
    std::function<void(ScriptNodePtr)> onAddCustomScript;
    std::function<void(ScriptNodePtr)> onViewCode;
    std::function<void(ScriptNodePtr)> onEditScript;
    std::function<void(ScriptNodePtr)> onRemoveNode;
    std::function<void(ScriptNodePtr)> onAddSavedScript;
    std::function<void()> onAddToEmpty;                   // the add button of an empty scenario
    std::function<std::optional<QString>()> signedInUser; // for the node dialog's edit entry
};

// The scenario's script nodes on a canvas of 3W × 3H (W × H the window at
// build time): circles that drag in canvas units at every zoom, one layer
// painting every connection, delete buttons on connections in connection
// mode. Pan is unlimited and the wheel zooms around the pointer within
// 0.1–4. Files dropped anywhere on it are reported by filesDropped.
class ScenarioCanvas : public QGraphicsView {
    Q_OBJECT
public:
    ScenarioCanvas(QSize windowSize, NodePositions& positions, CanvasCallbacks callbacks, QWidget* parent = nullptr);
    ~ScenarioCanvas() override;

    QSizeF canvasSize() const { return canvasSize_; }

    // Builds the view anew from the scenario and places nodes without a position.
    void rebuild(const ScriptNodePtr& root, bool connectionMode, const std::optional<QString>& sourceId);
    // Repaints lines and delete buttons after the tables changed in place.
    void refreshConnections();

    // The view transform: viewport point = zoom × canvas point + translation.
    double zoom() const { return zoom_; }
    QPointF translation() const { return translation_; }
    void setViewTransform(double zoom, QPointF translation);
    // The initial view: translated by (-W/1.5, -H/1.5), then scaled by 0.8.
    void centerContent(QSize area);
    void panBy(QPointF viewportDelta);
    void zoomAt(QPointF viewportPoint, double factor);
    QPointF canvasToViewport(QPointF canvasPoint) const;

    NodeItem* nodeItem(const QString& id) const;
    QList<ConnectionDeleteButton*> deleteButtons() const { return deleteButtons_; }
    QGraphicsItem* addButton() const { return addButton_; }

    // Called by the items.
    void nodeMoved(const QString& id, QPointF delta);
    void nodeTapped(const ScriptNodePtr& node);
    void removeConnection(const QString& fromId, const QString& toId);
    const CanvasCallbacks& callbacks() const { return callbacks_; }

signals:
    void filesDropped(const QStringList& paths);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applyTransform();
    void showNodeOptions(const ScriptNodePtr& node);
    void rebuildDeleteButtons();

    QSizeF canvasSize_;
    NodePositions& positions_;
    CanvasCallbacks callbacks_;
    QGraphicsScene* scene_;
    ScriptNodePtr root_;
    NodeTable nodes_;
    bool connectionMode_ = false;
    ConnectionLayer* lines_ = nullptr;
    QGraphicsItem* addButton_ = nullptr;
    QHash<QString, NodeItem*> items_;
    QList<ConnectionDeleteButton*> deleteButtons_;
    double zoom_ = 1.0;
    QPointF translation_;
    std::optional<QPoint> panFrom_;
};

} // namespace vantorel::automation
