/*
 * Queues canvas saves so that each canvas has one save loop. Creates and updates both pass through
 * enqueue, which makes the record the newest of its lane, adds a numbered ticket and starts drain
 * if none is running. The loop sends the newest record and answers the tickets it covers, until no
 * record is left. Deletes go straight to the repository, outside the lanes. The lanes have no
 * lock, so calls must come from one thread.
 */
#include "features/canvas/view_models/canvas_view_model.h"

#include "common/services/signed_in_user.h"
#include "core/async/completion.h"
#include "core/error.h"
#include "features/canvas/repositories/canvas_repository.h"

#include <QList>

namespace vantorel::canvas {

// One caller waiting for the save that carries its record (or a newer one).
struct SaveTicket {
    // Place of the caller's record in its lane; a save answers the tickets numbered up to its own
    // record.
    quint64 seq = 0;
    async::Completion<std::optional<QString>> stored;
};

// The saves of one canvas.
struct SaveLane {
    std::optional<QString> id; // known once a create returned it
    // The record still to be sent; empty once drain has taken it, even while that save is in
    // flight.
    std::optional<CanvasModel> newest;
    quint64 newestSeq = 0;
    quint64 lastSeq = 0;
    // True while a drain loop owns the lane, which keeps enqueue from starting a second one.
    bool running = false;
    QList<std::shared_ptr<SaveTicket>> waiting;
};

const state::AsyncNotifierProvider<CanvasViewModel> canvasProvider;

QCoro::Task<authentication::Done> CanvasViewModel::build()
{
    canvasRepository_ = ref().read(canvasRepositoryProvider);
    co_return authentication::Done{};
}

QString CanvasViewModel::requireSignedInUser() const
{
    const QString id = ref().read(common::signedInUserIdProvider);
    if (id.isEmpty())
        throw Error(QStringLiteral("No signed-in user"), QStringLiteral("auth"));
    return id;
}

QCoro::Task<std::optional<QString>> CanvasViewModel::createCanvas(CanvasModel canvas)
{
    const QString userId = requireSignedInUser();
    CanvasModel record = canvas.copyWith({.creatorId = userId});
    co_return co_await enqueue(std::move(record));
}

QCoro::Task<std::optional<QString>> CanvasViewModel::updateCanvas(CanvasModel canvas)
{
    CanvasModel record = canvas.copyWith({});
    co_return co_await enqueue(std::move(record));
}

QCoro::Task<> CanvasViewModel::deleteCanvas(QString id)
{
    const QString userId = requireSignedInUser();
    // A call may arrive before build has set the repository.
    if (!canvasRepository_)
        canvasRepository_ = ref().read(canvasRepositoryProvider);
    co_await canvasRepository_->deleteCanvas(id, userId);
}

std::shared_ptr<SaveLane> CanvasViewModel::laneFor(const CanvasModel& canvas)
{
    if (canvas.id) {
        // The lookup inserts a null pointer for an unknown id, and the reference lets it be filled
        // in place.
        std::shared_ptr<SaveLane>& lane = lanesById_[*canvas.id];
        if (!lane) {
            lane = std::make_shared<SaveLane>();
            lane->id = canvas.id;
        }
        return lane;
    }
    std::shared_ptr<SaveLane>& lane = lanesOfNewCanvases_[canvas.createdAt.toMSecsSinceEpoch()];
    if (!lane)
        lane = std::make_shared<SaveLane>();
    return lane;
}

QCoro::Task<std::optional<QString>> CanvasViewModel::enqueue(CanvasModel canvas)
{
    if (!canvasRepository_)
        canvasRepository_ = ref().read(canvasRepositoryProvider);
    const std::shared_ptr<SaveLane> lane = laneFor(canvas);
    auto ticket = std::make_shared<SaveTicket>();
    ticket->seq = ++lane->lastSeq;
    lane->newest = std::move(canvas);
    lane->newestSeq = ticket->seq;
    lane->waiting.append(ticket);
    if (!lane->running) {
        lane->running = true;
        // The task is not awaited: the loop runs on its own and the caller waits for its ticket.
        // The shared pointers passed by value keep lane, repository and view model alive until it
        // ends.
        drain(lane, canvasRepository_,
              std::static_pointer_cast<CanvasViewModel>(shared_from_this()));
    }
    co_return co_await ticket->stored;
}

QCoro::Task<> CanvasViewModel::drain(std::shared_ptr<SaveLane> lane, std::shared_ptr<CanvasRepository> repository,
                                     std::shared_ptr<CanvasViewModel> self)
{
    while (lane->newest) {
        CanvasModel record = std::move(*lane->newest);
        const quint64 seq = lane->newestSeq;
        // Emptied before the await, so a record arriving meanwhile refills it and earns another
        // round. If 2 and 3 arrive while 1 is being saved, 3 replaces 2, and the next save answers
        // both tickets.
        lane->newest.reset();
        // A record queued before the create returned has no id and takes the one the lane has
        // learned. If the create stored nothing, this record becomes a new create.
        if (!record.id)
            record.id = lane->id;
        const bool creating = !record.id;
        const std::optional<QString> id = co_await repository->saveCanvas(record);
        if (creating && id) {
            lane->id = id;
            // Records that carry the new id now join this same lane instead of opening a second
            // one.
            self->lanesById_.insert(*id, lane);
        }
        // Everyone whose record this save carried, or overtook, is answered.
        const QList<std::shared_ptr<SaveTicket>> waiting = lane->waiting;
        // Cleared before anyone is answered, because a resumed caller may enqueue again and append
        // to this list.
        lane->waiting.clear();
        for (const std::shared_ptr<SaveTicket>& ticket : waiting) {
            if (ticket->seq <= seq)
                ticket->stored.setValue(id);
            else
                lane->waiting.append(ticket);
        }
    }
    // Nothing suspends between the last check of newest and this line, so no record can be left
    // behind without a loop.
    lane->running = false;
}

} // namespace vantorel::canvas
