#pragma once

#include "core/state/value_providers.h"
#include "features/canvas/models/canvas_model.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::backend {
class BackendClient;
}

namespace vantorel::canvas {

// The table canvases over the one backend client. Saves and single reads log
// their failure and give none; list reads and deletes log it and raise it.
class CanvasRepository {
public:
    explicit CanvasRepository(backend::BackendClient& client);

    // Inserts a record without id (the backend makes one) or updates the row
    // with the record's id and creator; the id, or none when nothing was
    // stored (an empty creator, no row of that id and owner, any failure).
    QCoro::Task<std::optional<QString>> saveCanvas(CanvasModel canvas);
    // Newest first. A row that does not read as a canvas is left out (logged);
    // a failed read raises.
    QCoro::Task<QList<CanvasModel>> fetchMyCanvases(QString userId);
    QCoro::Task<QList<CanvasModel>> fetchAllAccessibleCanvases();
    // None for no row (or several).
    QCoro::Task<std::optional<CanvasModel>> getCanvas(QString id);
    // Raises when the backend refuses or fails; no row of that id and owner is
    // nothing to delete.
    QCoro::Task<> deleteCanvas(QString id, QString creatorId);

private:
    QCoro::Task<QList<CanvasModel>> fetch(std::optional<QString> userId, QString failurePrefix);

    backend::BackendClient& client_;
};

// The container's one repository, over the window's backend client.
extern const state::Provider<std::shared_ptr<CanvasRepository>> canvasRepositoryProvider;

} // namespace vantorel::canvas
