#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::notes {

// One row of folders: the tree that notes, canvases and PDFs share.
struct FolderModel {
    std::optional<QString> id; // absent until inserted
    QString creatorId;
    QString folderName;
    QDateTime createdAt;
    std::optional<QString> parentId; // null at the top level

    // creator_id, folder_name and created_at are required; throws vantorel::Error otherwise.
    static FolderModel fromJson(const QJsonObject& row);
    // folder_name, creator_id, created_at (with its UTC offset), parent_id; never id.
    QJsonObject toJson() const;

    struct Changes {
        std::optional<std::optional<QString>> id;
        std::optional<QString> creatorId;
        std::optional<QString> folderName;
        std::optional<QDateTime> createdAt;
        std::optional<std::optional<QString>> parentId;
    };
    FolderModel copyWith(const Changes& changes) const;

    bool operator==(const FolderModel&) const = default;
};

} // namespace vantorel::notes
