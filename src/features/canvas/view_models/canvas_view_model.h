#pragma once

#include "core/state/notifier.h"
#include "core/state/notifier_providers.h"
#include "features/authentication/view_models/done_value.h"
#include "features/canvas/models/canvas_model.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace vantorel::canvas {

class CanvasRepository;
struct SaveLane;

// Stores canvases for the note editor: creates carry the signed-in user as
// creator, every save counts as a change now.
//
// Saves of one canvas run one at a time. While one is in flight, later
// records of that canvas wait and only the newest of them is sent; each
// waiting caller gets the outcome of the save that carried its record or a
// newer one. A canvas without id is known by its creation time, so records
// that follow its create become updates of the id the create returned.
class CanvasViewModel : public state::AsyncNotifier<authentication::Done> {
public:
    QCoro::Task<authentication::Done> build() override;

    // The id, or none when nothing was stored. Throws vantorel::Error, before
    // anything is sent, while nobody is signed in.
    QCoro::Task<std::optional<QString>> createCanvas(CanvasModel canvas);
    QCoro::Task<std::optional<QString>> updateCanvas(CanvasModel canvas);
    // Throws vantorel::Error while nobody is signed in, and the backend's
    // failure when the delete does not go through.
    QCoro::Task<> deleteCanvas(QString id);

private:
    QString requireSignedInUser() const;
    std::shared_ptr<SaveLane> laneFor(const CanvasModel& canvas);
    QCoro::Task<std::optional<QString>> enqueue(CanvasModel canvas);
    static QCoro::Task<> drain(std::shared_ptr<SaveLane> lane, std::shared_ptr<CanvasRepository> repository,
                               std::shared_ptr<CanvasViewModel> self);

    std::shared_ptr<CanvasRepository> canvasRepository_;
    QHash<QString, std::shared_ptr<SaveLane>> lanesById_;
    QHash<qint64, std::shared_ptr<SaveLane>> lanesOfNewCanvases_; // by creation time in ms
};

// Its value carries no data: only loading and error states.
extern const state::AsyncNotifierProvider<CanvasViewModel> canvasProvider;

} // namespace vantorel::canvas
