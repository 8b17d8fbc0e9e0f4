#include "features/canvas/models/canvas_model.h"

#include "core/error.h"
#include "core/json.h"
#include "core/time.h"

namespace vantorel::canvas {

CanvasModel CanvasModel::fromJson(const QJsonObject& row)
{
    CanvasModel c;
    c.id = json::optString(row, QStringLiteral("id"));
    c.title = json::requireString(row, QStringLiteral("title"));
    const std::optional<QString> created = json::optString(row, QStringLiteral("created_at"));
    if (!created) {
        c.createdAt = QDateTime::currentDateTime();
    } else {
        const std::optional<QDateTime> time = timeutil::parseIso(*created);
        if (!time)
            throw Error(QStringLiteral("\"created_at\" is not a timestamp: %1").arg(*created), QStringLiteral("type"));
        c.createdAt = *time;
    }
    return c;
}

} // namespace vantorel::canvas
