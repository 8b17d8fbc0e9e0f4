#pragma once

#include "features/automation/models/script_node.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

namespace vantorel::automation {

using NodePositions = QHash<QString, QPointF>;

// Every node of the tree, root included, in pre-order (a node, then its children).
struct NodeTable {
    QList<ScriptNodePtr> order;
    QHash<QString, ScriptNodePtr> byId;
};
NodeTable allNodesAsMap(const ScriptNodePtr& root);
// The same without the node "root".
QList<ScriptNodePtr> allNonRootNodes(const ScriptNodePtr& root);

// A depth-first walk along nextNodes from the target: true when it reaches
// the source or comes back to an id on its own path. Branches that meet again
// form no cycle.
bool wouldCreateCycle(const ScriptNodePtr& root, const ScriptNode& source, const ScriptNode& target);

// Takes the node out of the scenario and drops its id from every other
// node's connection lists and its position, so the run order stays right.
void removeNodeFromScenario(const ScriptNodePtr& root, const ScriptNodePtr& node, NodePositions& positions);

// Gives the node an id no other node of the tree holds: "_2", "_3" … after a
// taken one.
void makeIdUnique(const ScriptNodePtr& root, ScriptNode& node);
// Appends the node to the root's children with an id of its own.
void appendToScenario(const ScriptNodePtr& root, const ScriptNodePtr& node);

// The placement grid of nodes without a position: the k-th new node of a
// batch around the centre of a canvas of that size.
QPointF findAvailablePositionWithIndex(int k, QPointF centre, QSizeF size);
// Places the nodes that have no position yet, k counting within this call.
void placeNewNodes(const QList<ScriptNodePtr>& nodes, NodePositions& positions, QSizeF canvasSize);

// The drawing of one connection between two node positions (top-left corners).
struct ConnectionShape {
    QPointF start, control1, control2, end; // one cubic Bézier segment
    QPointF tip, wing1, wing2;               // the arrowhead's triangle
};
inline constexpr QPointF nodeAnchorOffset{40, 40};
ConnectionShape connectionShape(QPointF from, QPointF to);
// The top-left corner of a connection's 24 × 24 delete button.
QPointF connectionDeleteButtonPosition(QPointF from, QPointF to);

} // namespace vantorel::automation
