#pragma once

#include "core/ordered_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace vantorel::canvas {

// One canvas: a named drawing whose whole scene is one JSON text in a row of
// canvases. The notes library shows its name and creation time; the canvas
// editor writes each captured scene into a copy of it.
struct CanvasModel {
    std::optional<QString> id; // absent until the canvas is first stored
    QString title;
    QDateTime createdAt = QDateTime::currentDateTime();
    QString content;            // the scene as JSON text; "" when there is none yet
    QString canvasType = QStringLiteral("excalidraw");
    std::optional<QDateTime> updatedAt;
    std::optional<QString> folderId; // none at the top level
    QString creatorId;               // must not be empty when stored
    bool isShared = false;           // never changed by the application

    // title and creator_id are required texts; a missing content is "", a
    // missing canvas_type "excalidraw", a missing created_at now. Throws
    // vantorel::Error (code "type") on a value of the wrong kind.
    static CanvasModel fromJson(const QJsonObject& row);
    // title, content, canvas_type, created_at, folder_id, creator_id,
    // is_shared, then id and updated_at when the record has them.
    OrderedJson toJson() const;

    struct Changes {
        std::optional<QString> content;
        std::optional<QString> creatorId;
        // An inner none moves the canvas to the top level; no value keeps the folder.
        std::optional<std::optional<QString>> folderId;
        std::optional<QString> id;
        std::optional<QString> title;
        std::optional<QDateTime> updatedAt; // no value: now
    };
    // Every copy counts as changed: its updatedAt is the given time or now.
    CanvasModel copyWith(const Changes& changes) const;

    // content becomes the scene's JSON text and updatedAt now. (Every
    // OrderedJson has a JSON text: it holds no number that is not finite.)
    void setExcalidrawContent(const OrderedJson& scene);
    // The decoded scene; none when content is empty or (logged) not JSON.
    std::optional<QJsonValue> getExcalidrawContent() const;

    bool operator==(const CanvasModel&) const = default;
};

} // namespace vantorel::canvas
