#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vantorel::automation {

struct CustomScriptModel;

// The optional fields of a new node.
struct ScriptNodeOptions {
    std::optional<QString> description;
    bool isCustomScript = false;
    QStringList customScriptCells;
    std::optional<QStringList> customScriptExecutionModes; // unset: "inline" per cell
    std::optional<QString> userId;
    bool isPublic = false;
    QString shareLevel = QStringLiteral("private");
    std::optional<QString> originalScriptId;
    std::optional<QPointF> position;
};

// One script of a scenario (or the scenario's root "root"): its cells' code
// with one execution mode each, owner and sharing, and the ids of the nodes it
// connects to and from. Nodes are shared by reference between the screen,
// the canvas, the cell editor and templates.
struct ScriptNode {
    using Options = ScriptNodeOptions;

    ScriptNode(QString id, QString name, Options options = {});

    // A new, empty script of the signed-in user: "custom_" and the time in ms.
    static std::shared_ptr<ScriptNode> customScript(const std::optional<QString>& userId);
    // A saved script added to a scenario: "server_script_" and its id.
    static std::shared_ptr<ScriptNode> fromCustomScriptModel(const CustomScriptModel& script);

    void addConnection(const QString& nodeId);
    void addPreviousConnection(const QString& nodeId);
    void removeConnection(const QString& nodeId);
    void removePreviousConnection(const QString& nodeId);

    bool canEdit(const std::optional<QString>& signedInUserId) const;

    // Breadth-first topological order (Kahn's algorithm) with the incoming
    // count taken from previousNodes. Nodes never freed (cycles, nodes after
    // them, nodes naming a missing predecessor) are left out.
    static QList<std::shared_ptr<ScriptNode>> calculateExecutionOrder(const QList<std::shared_ptr<ScriptNode>>& nodes);

    QString id;
    QString name;
    std::optional<QString> description;
    QList<std::shared_ptr<ScriptNode>> children;
    bool isCustomScript = false;
    std::weak_ptr<ScriptNode> parent;
    QStringList customScriptCells;
    QStringList customScriptExecutionModes;
    std::optional<QString> userId;
    bool isPublic = false;
    QString shareLevel;
    std::optional<QString> originalScriptId;
    QStringList nextNodes;
    QStringList previousNodes;
    std::optional<QPointF> position;
};

using ScriptNodePtr = std::shared_ptr<ScriptNode>;

} // namespace vantorel::automation
