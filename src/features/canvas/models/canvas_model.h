#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace vantorel::canvas {

// One row of canvases, as the notes library reads it: tabs, the graph of
// relations and the link picker show its name and creation time.
struct CanvasModel {
    std::optional<QString> id; // absent until the canvas is first stored
    QString title;
    QDateTime createdAt;

    // title is required; a missing created_at is now. Throws vantorel::Error otherwise.
    static CanvasModel fromJson(const QJsonObject& row);

    bool operator==(const CanvasModel&) const = default;
};

} // namespace vantorel::canvas
