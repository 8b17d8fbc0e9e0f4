/*
 * Converts automation templates between database rows, model objects and graphs of script nodes.
 * fromJson() and toJson() handle the row, whose template_data object carries the graph;
 * fromScriptNodes() writes that object and toScriptNodes() reads it back. Only forward connections
 * are stored, and the backward ones are rebuilt on reading. The builder joins both halves by
 * creating a model around a freshly written graph.
 */
#include "features/automation/models/automation_template_model.h"

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"
#include "core/row_fields.h"

#include <QJsonArray>

namespace vantorel::automation {

namespace {

using fields::nullable;
using fields::requireTime;

// A value that is missing or not an array gives an empty list, because toArray() then returns an
// empty array.
QStringList textsOf(const QJsonValue& array)
{
    QStringList texts;
    for (const QJsonValue& value : array.toArray())
        texts.append(fields::textForm(value));
    return texts;
}

} // namespace

// Optional columns fall back to defaults: version "1.0", not public, share level "private", zero
// counts and not liked. A missing description stays empty rather than becoming an empty string.
// Columns read through the require functions get no default here.
AutomationTemplateModel AutomationTemplateModel::fromJson(const QJsonObject& row)
{
    AutomationTemplateModel t;
    t.id = json::requireString(row, QStringLiteral("id"));
    t.name = json::requireString(row, QStringLiteral("name"));
    t.description = json::optString(row, QStringLiteral("description"));
    t.templateVersion = json::optString(row, QStringLiteral("template_version")).value_or(QStringLiteral("1.0"));
    t.createdBy = json::requireString(row, QStringLiteral("created_by"));
    t.isPublic = json::optBool(row, QStringLiteral("is_public")).value_or(false);
    t.shareLevel = json::optString(row, QStringLiteral("share_level")).value_or(QStringLiteral("private"));
    t.templateData = json::requireObject(row, QStringLiteral("template_data"));
    t.likesCount = int(json::optInt(row, QStringLiteral("likes_count")).value_or(0));
    t.usageCount = int(json::optInt(row, QStringLiteral("usage_count")).value_or(0));
    t.createdAt = requireTime(row, QStringLiteral("created_at"));
    t.updatedAt = requireTime(row, QStringLiteral("updated_at"));
    t.isLikedByCurrentUser = json::optBool(row, QStringLiteral("is_liked_by_current_user")).value_or(false);
    return t;
}

// The liked flag is left out although fromJson() reads it: it depends on who is asking. A model
// sent through toJson() and fromJson() therefore comes back as not liked.
QJsonObject AutomationTemplateModel::toJson() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("description"), nullable(description)},
            {QStringLiteral("template_version"), templateVersion},
            {QStringLiteral("created_by"), createdBy},
            {QStringLiteral("is_public"), isPublic},
            {QStringLiteral("share_level"), shareLevel},
            {QStringLiteral("template_data"), templateData},
            {QStringLiteral("likes_count"), likesCount},
            {QStringLiteral("usage_count"), usageCount},
            {QStringLiteral("created_at"), timeutil::toIso(createdAt)},
            {QStringLiteral("updated_at"), timeutil::toIso(updatedAt)}};
}

// Only the liked flag and the like count can be changed this way. The tests ask whether a change
// is present, not what its value is, so a count of 0 is applied too.
AutomationTemplateModel AutomationTemplateModel::copyWith(const Changes& changes) const
{
    AutomationTemplateModel copy = *this;
    if (changes.isLikedByCurrentUser)
        copy.isLikedByCurrentUser = *changes.isLikedByCurrentUser;
    if (changes.likesCount)
        copy.likesCount = *changes.likesCount;
    return copy;
}

// Without a user id even a public template cannot be viewed. shareLevel plays no part in the
// decision.
bool AutomationTemplateModel::canView(const std::optional<QString>& userId) const
{
    if (!userId)
        return false;
    return *userId == createdBy || isPublic;
}

// Works in two passes, because a node may name a later one in next_nodes: the first creates the
// nodes, the second connects them. A template without a "nodes" array gives an empty list.
QList<ScriptNodePtr> AutomationTemplateModel::toScriptNodes() const
{
    const QJsonArray elements = templateData.value(QStringLiteral("nodes")).toArray();
    QList<ScriptNodePtr> nodes; // in document order; a repeated id replaces the node in its first place
    QHash<QString, qsizetype> indexOf;
    for (const QJsonValue& value : elements) {
        // One bad element rejects the whole template, so the second pass can treat each element as
        // an object.
        if (!value.isObject())
            throw Error(QStringLiteral("A template node is not an object"));
        const QJsonObject element = value.toObject();
        // A missing object reads as an empty one, so the position becomes (0, 0) and the
        // permissions take their defaults.
        const QJsonObject position = element.value(QStringLiteral("position")).toObject();
        const QJsonObject permissions = element.value(QStringLiteral("permissions")).toObject();
        ScriptNode::Options options;
        options.description = json::optString(element, QStringLiteral("description"));
        options.isCustomScript = true;
        options.customScriptCells = textsOf(element.value(QStringLiteral("script_cells")));
        options.customScriptExecutionModes = textsOf(element.value(QStringLiteral("script_execution_modes")));
        options.userId = json::optString(permissions, QStringLiteral("user_id"));
        options.isPublic = json::optBool(permissions, QStringLiteral("is_public")).value_or(false);
        options.shareLevel = json::optString(permissions, QStringLiteral("share_level")).value_or(QStringLiteral("private"));
        options.originalScriptId = json::optString(element, QStringLiteral("original_script_id"));
        options.position = QPointF(position.value(QStringLiteral("x")).toDouble(0.0),
                                   position.value(QStringLiteral("y")).toDouble(0.0));
        auto node = std::make_shared<ScriptNode>(json::requireString(element, QStringLiteral("id")),
                                                 json::requireString(element, QStringLiteral("name")),
                                                 std::move(options));
        // With the ids A, B, A the list ends up holding the second A and then B. indexOf needs no
        // update on replacement, since the position stays the same.
        if (const auto it = indexOf.constFind(node->id); it != indexOf.constEnd()) {
            nodes[*it] = node;
        } else {
            indexOf.insert(node->id, nodes.size());
            nodes.append(node);
        }
    }
    // This pass goes over the elements, not the nodes, so the connections of elements that share
    // an id all go to the one node that was kept.
    for (const QJsonValue& value : elements) {
        const QJsonObject element = value.toObject();
        const QString id = element.value(QStringLiteral("id")).toString();
        const auto at = indexOf.constFind(id);
        if (at == indexOf.constEnd())
            continue;
        const ScriptNodePtr& node = nodes[*at];
        for (const QString& next : textsOf(element.value(QStringLiteral("next_nodes")))) {
            // The connection is kept even when no node has that id; only the backward link needs
            // an existing target.
            node->addConnection(next);
            if (const auto target = indexOf.constFind(next); target != indexOf.constEnd())
                nodes[*target]->addPreviousConnection(id);
        }
    }
    return nodes;
}

// Writes the graph in the form toScriptNodes() reads. Previous connections are not written,
// because they follow from next_nodes.
QJsonObject AutomationTemplateModel::fromScriptNodes(const QList<ScriptNodePtr>& nodes, const QString& name,
                                                     const std::optional<QString>& description,
                                                     const QString& createdBy)
{
    QJsonArray elements;
    for (const ScriptNodePtr& node : nodes) {
        // A node without a position is written at (0, 0), so it has a position once it is read
        // back.
        const QPointF position = node->position.value_or(QPointF(0.0, 0.0));
        QJsonObject element{
            {QStringLiteral("id"), node->id},
            {QStringLiteral("name"), node->name},
            {QStringLiteral("position"), QJsonObject{{QStringLiteral("x"), position.x()}, {QStringLiteral("y"), position.y()}}},
            {QStringLiteral("script_type"), node->originalScriptId ? QStringLiteral("server_script") : QStringLiteral("inline_script")},
            {QStringLiteral("permissions"),
             QJsonObject{{QStringLiteral("user_id"), nullable(node->userId)},
                         {QStringLiteral("is_public"), node->isPublic},
                         {QStringLiteral("share_level"), node->shareLevel}}},
            {QStringLiteral("next_nodes"), QJsonArray::fromStringList(node->nextNodes)},
        };
        if (node->description)
            element.insert(QStringLiteral("description"), *node->description);
        if (node->originalScriptId)
            element.insert(QStringLiteral("original_script_id"), *node->originalScriptId);
        // Empty lists are left out, which loses nothing: reading a missing key gives an empty list
        // again.
        if (!node->customScriptCells.isEmpty())
            element.insert(QStringLiteral("script_cells"), QJsonArray::fromStringList(node->customScriptCells));
        if (!node->customScriptExecutionModes.isEmpty())
            element.insert(QStringLiteral("script_execution_modes"),
                           QJsonArray::fromStringList(node->customScriptExecutionModes));
        elements.append(element);
    }
    // The version written here equals the default fromJson() uses for a row that names none; the
    // two should change together.
    return {{QStringLiteral("template_version"), QStringLiteral("1.0")},
            {QStringLiteral("name"), name},
            {QStringLiteral("description"), nullable(description)},
            {QStringLiteral("created_by"), createdBy},
            {QStringLiteral("nodes"), elements}};
}

// Name, description and creator are stored twice, in the model's own fields and inside
// templateData, so a later change to one does not reach the other. The id is not set here. Three
// of the parameters are plain strings (userId, name and shareLevel), and the compiler will not
// notice if a caller swaps them.
AutomationTemplateModel AutomationTemplateBuilder::createFromScriptNodes(const QString& userId,
                                                                         const std::optional<QString>& description,
                                                                         bool isPublic, const QString& name,
                                                                         const QList<ScriptNodePtr>& nodes,
                                                                         const QString& shareLevel)
{
    AutomationTemplateModel t;
    t.name = name;
    t.description = description;
    t.createdBy = userId;
    t.isPublic = isPublic;
    t.shareLevel = shareLevel;
    t.templateData = AutomationTemplateModel::fromScriptNodes(nodes, name, description, userId);
    t.createdAt = QDateTime::currentDateTime();
    // Copied rather than read from the clock again, so that both times of a new template are
    // exactly equal.
    t.updatedAt = t.createdAt;
    return t;
}

} // namespace vantorel::automation
