#pragma once

#include "features/automation/models/script_node.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::automation {

// A stored scenario (an automation_templates row): every script node with
// its cells, modes, ownership, position and outgoing connections, packed
// into one JSON document (template_data, version "1.0").
struct AutomationTemplateModel {
    QString id;
    QString name;
    std::optional<QString> description;
    QString templateVersion = QStringLiteral("1.0");
    QString createdBy;
    bool isPublic = false;
    QString shareLevel = QStringLiteral("private");
    QJsonObject templateData;
    int likesCount = 0;
    int usageCount = 0;
    QDateTime createdAt;
    QDateTime updatedAt;
    bool isLikedByCurrentUser = false;

    static AutomationTemplateModel fromJson(const QJsonObject& row);
    // Keys id … updated_at; never the liked flag.
    QJsonObject toJson() const;

    struct Changes {
        std::optional<bool> isLikedByCurrentUser = {};
        std::optional<int> likesCount = {};
    };
    AutomationTemplateModel copyWith(const Changes& changes) const;

    bool canView(const std::optional<QString>& userId) const;

    // The document's nodes, with previousNodes rebuilt from the others'
    // next_nodes. Throws when an element of "nodes" is no object or lacks its id or name.
    QList<ScriptNodePtr> toScriptNodes() const;
    static QJsonObject fromScriptNodes(const QList<ScriptNodePtr>& nodes, const QString& name,
                                       const std::optional<QString>& description, const QString& createdBy);
};

struct AutomationTemplateBuilder {
    // A new, not yet stored template of these nodes.
    static AutomationTemplateModel createFromScriptNodes(const QString& userId, const std::optional<QString>& description,
                                                         bool isPublic, const QString& name,
                                                         const QList<ScriptNodePtr>& nodes, const QString& shareLevel);
};

} // namespace vantorel::automation
