/*
 * Walks and edits the scenario's node tree and computes where nodes and connections are drawn.
 * Most graph functions first flatten the tree into a NodeTable, a snapshot that has to be rebuilt
 * after nodes are added, removed or renamed. Tree membership (children, parent) and run order
 * (nextNodes, previousNodes) are separate structures, and removal has to update both.
 */
#include "features/automation/models/scenario_graph.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace vantorel::automation {

namespace {

// If two nodes share an id, order lists both but byId keeps the one visited last, which is why ids
// are made unique before a node is appended.
void collect(const ScriptNodePtr& node, NodeTable& table)
{
    table.order.append(node);
    table.byId.insert(node->id, node);
    for (const ScriptNodePtr& child : node->children)
        collect(child, table);
}

// path holds the ids between the start and the current node. An id that is not in the table has no
// successors and ends its branch.
bool reaches(const NodeTable& table, const QString& id, const QString& sourceId, QSet<QString>& path)
{
    if (path.contains(id) || id == sourceId)
        return true;
    path.insert(id);
    bool found = false;
    if (const ScriptNodePtr node = table.byId.value(id)) {
        for (const QString& next : node->nextNodes) {
            if (reaches(table, next, sourceId, path)) {
                found = true;
                break;
            }
        }
    }
    // Leaving the path again lets a second branch pass through the same node: with A to B, A to C
    // and both to D, meeting D twice is not a cycle.
    path.remove(id);
    return found;
}

QPointF normalized(QPointF p)
{
    const double length = std::hypot(p.x(), p.y());
    return length == 0 ? QPointF() : p / length;
}

} // namespace

NodeTable allNodesAsMap(const ScriptNodePtr& root)
{
    NodeTable table;
    if (root)
        collect(root, table);
    return table;
}

QList<ScriptNodePtr> allNonRootNodes(const ScriptNodePtr& root)
{
    QList<ScriptNodePtr> nodes = allNodesAsMap(root).order;
    nodes.removeIf([](const ScriptNodePtr& n) { return n->id == QStringLiteral("root"); });
    return nodes;
}

// With A already leading to B, connecting source B to target A walks from A, finds B and answers
// true. A node connected to itself is true at once.
bool wouldCreateCycle(const ScriptNodePtr& root, const ScriptNode& source, const ScriptNode& target)
{
    // One table for the whole walk: the tree does not change while it runs.
    const NodeTable table = allNodesAsMap(root);
    QSet<QString> path;
    return reaches(table, target.id, source.id, path);
}

void removeNodeFromScenario(const ScriptNodePtr& root, const ScriptNodePtr& node, NodePositions& positions)
{
    // Detaching comes first, so the walk below no longer meets the node and leaves its own
    // connection lists as they are.
    if (const ScriptNodePtr parent = node->parent.lock())
        parent->children.removeAll(node);
    positions.remove(node->id);
    for (const ScriptNodePtr& other : allNodesAsMap(root).order) {
        other->removeConnection(node->id);
        other->removePreviousConnection(node->id);
    }
}

// Only the node's own id changes. Connection lists naming the old id go on meaning the node that
// already held it, so connect the node after this call.
void makeIdUnique(const ScriptNodePtr& root, ScriptNode& node)
{
    const NodeTable table = allNodesAsMap(root);
    if (!table.byId.contains(node.id))
        return;
    const QString base = node.id;
    for (int n = 2;; ++n) {
        const QString candidate = base + QStringLiteral("_") + QString::number(n);
        if (!table.byId.contains(candidate)) {
            node.id = candidate;
            return;
        }
    }
}

void appendToScenario(const ScriptNodePtr& root, const ScriptNodePtr& node)
{
    // The id has to be settled before the append: once in the tree, the node would find its own id
    // taken and be renamed.
    makeIdUnique(root, *node);
    node->parent = root;
    root->children.append(node);
}

QPointF findAvailablePositionWithIndex(int k, QPointF centre, QSizeF size)
{
    // The first node sits just above the centre, and later ones fill rows of three, 200 apart. On
    // an 800 by 600 canvas k = 0 gives (400, 200), k = 1 (400, 100), k = 2 (600, 100) and k = 3
    // (200, 300).
    if (k == 0)
        return {centre.x(), centre.y() - 100};
    const int column = k % 3;
    const int row = k / 3;
    // The inner max keeps the upper bound from falling below 80 on a tiny canvas, since std::clamp
    // needs ordered bounds.
    const double x = std::clamp(centre.x() - 200 + 200.0 * column, 80.0, std::max(80.0, size.width() - 80));
    const double y = std::clamp(centre.y() - 200 + 200.0 * row, 80.0, std::max(80.0, size.height() - 80));
    return {x, y};
}

void placeNewNodes(const QList<ScriptNodePtr>& nodes, NodePositions& positions, QSizeF canvasSize)
{
    const QPointF centre(canvasSize.width() / 2, canvasSize.height() / 2);
    int k = 0;
    for (const ScriptNodePtr& node : nodes) {
        if (node->id == QStringLiteral("root") || positions.contains(node->id))
            continue;
        // k advances only for nodes that are really placed, so skipped ones leave no gap in the
        // grid.
        positions.insert(node->id, findAvailablePositionWithIndex(k++, centre, canvasSize));
    }
}

ConnectionShape connectionShape(QPointF from, QPointF to)
{
    const QPointF a1 = from + nodeAnchorOffset;
    const QPointF a2 = to + nodeAnchorOffset;
    const QPointF d = normalized(a2 - a1);
    ConnectionShape s;
    // The curve starts and ends 40 from the anchors. From (0, 0) to (200, 0) the anchors are (40,
    // 40) and (240, 40), so it runs from (80, 40) to (200, 40) and the arrow's tip is at (205,
    // 40).
    s.start = a1 + 40 * d;
    s.end = a2 - 40 * d;
    s.control1 = {s.start.x() + 100, s.start.y()};
    s.control2 = {s.end.x() - 100, s.end.y()};
    // The arrow runs from the second control point to just past the end: always pointing right.
    const QPointF u = normalized(s.end - s.control2);
    s.tip = s.end + 5 * u;
    const QPointF au = normalized(s.tip - s.control2);
    const QPointF v(-au.y(), au.x());
    s.wing1 = s.tip - 12 * au + 7.2 * v;
    s.wing2 = s.tip - 12 * au - 7.2 * v;
    return s;
}

QPointF connectionDeleteButtonPosition(QPointF from, QPointF to)
{
    // Half of the button's 24 is taken off, so that its centre lies midway between the anchors.
    const QPointF mid = (from + nodeAnchorOffset + to + nodeAnchorOffset) / 2;
    return mid - QPointF(12, 12);
}

} // namespace vantorel::automation
