#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace vantorel::automation {

// One code cell of a saved script (a custom_script_cells row).
struct CustomScriptCellModel {
    QString id;
    QString scriptId;
    int cellOrder = 0;
    QString codeContent;
    QString cellType = QStringLiteral("python");
    QDateTime createdAt;
    QDateTime updatedAt;

    // Missing or mistyped required keys throw vantorel::Error.
    static CustomScriptCellModel fromJson(const QJsonObject& row);
    QJsonObject toJson() const;
};

// A saved script (a custom_scripts row with its embedded cells).
struct CustomScriptModel {
    QString id;
    QString userId;
    QString name;
    std::optional<QString> description;
    bool isPublic = false;
    QString shareLevel = QStringLiteral("fork_edit");
    QDateTime createdAt;
    QDateTime updatedAt;
    QList<CustomScriptCellModel> customScriptCells;
    int likesCount = 0;
    int usageCount = 0;
    bool isLikedByCurrentUser = false;

    static CustomScriptModel fromJson(const QJsonObject& row);
    // The script's own columns; cells, counts and the like flag are not written.
    QJsonObject toJson() const;

    bool isOwner(const std::optional<QString>& userId) const;
    bool canViewCode(const std::optional<QString>& userId) const;
    bool canAddToScenario(const std::optional<QString>& userId) const;
};

} // namespace vantorel::automation
