/*
 * Builds script nodes, keeps their connection lists and works out the order in which a scenario
 * runs. A connection is stored twice, in the source's nextNodes and the target's previousNodes,
 * and each method here changes one side only, so callers must update both. The run order depends
 * on this: it counts predecessors from one list and releases successors through the other.
 */
#include "features/automation/models/script_node.h"

#include "core/time.h"
#include "features/automation/models/custom_script_model.h"

#include <QHash>
#include <QQueue>

namespace vantorel::automation {

namespace {
const QString inlineMode = QStringLiteral("inline");
} // namespace

ScriptNode::ScriptNode(QString id_, QString name_, Options options)
    : id(std::move(id_)), name(std::move(name_)), description(std::move(options.description)),
      isCustomScript(options.isCustomScript), customScriptCells(std::move(options.customScriptCells)),
      userId(std::move(options.userId)), isPublic(options.isPublic), shareLevel(std::move(options.shareLevel)),
      originalScriptId(std::move(options.originalScriptId)), position(options.position)
{
    // One mode per cell: missing ones are "inline", surplus ones are cut.
    customScriptExecutionModes = options.customScriptExecutionModes.value_or(QStringList());
    // The member's size is read because options.customScriptCells has already been moved from.
    // Three cells with one given mode get two more "inline" entries, so both lists can share an
    // index.
    while (customScriptExecutionModes.size() < customScriptCells.size())
        customScriptExecutionModes.append(inlineMode);
    customScriptExecutionModes = customScriptExecutionModes.mid(0, customScriptCells.size());
}

// Without a user id the node has no owner, and canEdit then refuses everyone.
std::shared_ptr<ScriptNode> ScriptNode::customScript(const std::optional<QString>& userId)
{
    Options options;
    options.isCustomScript = true;
    options.userId = userId;
    return std::make_shared<ScriptNode>(QStringLiteral("custom_") + timeutil::epochMsId(),
                                        QStringLiteral("Custom Script"), std::move(options));
}

// No modes are passed, so the constructor makes each cell "inline". Adding the same script twice
// gives equal ids, which appendToScenario resolves.
std::shared_ptr<ScriptNode> ScriptNode::fromCustomScriptModel(const CustomScriptModel& script)
{
    Options options;
    options.description = script.description;
    options.isCustomScript = true;
    for (const CustomScriptCellModel& cell : script.customScriptCells)
        options.customScriptCells.append(cell.codeContent);
    options.userId = script.userId;
    options.isPublic = script.isPublic;
    options.shareLevel = script.shareLevel;
    options.originalScriptId = script.id;
    return std::make_shared<ScriptNode>(QStringLiteral("server_script_") + script.id, script.name, std::move(options));
}

void ScriptNode::addConnection(const QString& nodeId)
{
    // Duplicates are refused because a repeated id would lower the successor's count twice in
    // calculateExecutionOrder and could release it too early.
    if (!nextNodes.contains(nodeId))
        nextNodes.append(nodeId);
}

void ScriptNode::addPreviousConnection(const QString& nodeId)
{
    if (!previousNodes.contains(nodeId))
        previousNodes.append(nodeId);
}

void ScriptNode::removeConnection(const QString& nodeId) { nextNodes.removeAll(nodeId); }

void ScriptNode::removePreviousConnection(const QString& nodeId) { previousNodes.removeAll(nodeId); }

bool ScriptNode::canEdit(const std::optional<QString>& signedInUserId) const
{
    if (!signedInUserId || !userId)
        return false;
    if (*userId == *signedInUserId)
        return true;
    // Someone other than the owner may edit only when the script is both public and shared as
    // "fork_edit".
    return isPublic && shareLevel == QStringLiteral("fork_edit");
}

QList<std::shared_ptr<ScriptNode>> ScriptNode::calculateExecutionOrder(const QList<std::shared_ptr<ScriptNode>>& nodes)
{
    QHash<QString, std::shared_ptr<ScriptNode>> byId;
    QHash<QString, qsizetype> incoming;
    for (const auto& node : nodes) {
        byId.insert(node->id, node);
        // For A to B, A to C and both to D the counts are 0, 1, 1 and 2. A starts, B and C follow,
        // and D is queued only when C has lowered its count to 0, giving A, B, C, D.
        incoming.insert(node->id, node->previousNodes.size());
    }
    QQueue<std::shared_ptr<ScriptNode>> queue;
    for (const auto& node : nodes) {
        if (incoming.value(node->id) == 0)
            queue.enqueue(node);
    }
    QList<std::shared_ptr<ScriptNode>> order;
    while (!queue.isEmpty()) {
        const auto node = queue.dequeue();
        order.append(node);
        for (const QString& next : node->nextNodes) {
            // A successor outside the given list is skipped, so a subset of a scenario's nodes can
            // be ordered as well.
            if (!byId.contains(next))
                continue;
            if (--incoming[next] == 0)
                queue.enqueue(byId.value(next));
        }
    }
    return order;
}

} // namespace vantorel::automation
