#include "features/notes/view_models/note_screen/note_save_queue.h"

#include "common/rich_text/rich_text_controller.h"

namespace vantorel::notes {

NoteSaveQueue::NoteSaveQueue(QObject* owner, Pass pass) : owner_(owner), pass_(std::move(pass)) {}

QCoro::Task<> NoteSaveQueue::queue(NoteSaveSnapshot snapshot)
{
    std::unique_ptr<Slot>& slot = slots_[snapshot.noteId];
    if (!slot)
        slot = std::make_unique<Slot>();
    slot->pending = snapshot;
    // The flight may outlive the queue: a pass reads what it needs of it
    // before its first suspension, and only while the owner lives.
    auto pass = [owner = owner_, this, noteId = snapshot.noteId]() -> QCoro::Task<> {
        if (!owner)
            co_return;
        Slot& s = *slots_[noteId];
        if (!s.pending)
            co_return;
        NoteSaveSnapshot next = *s.pending;
        s.pending.reset();
        co_await pass_(std::move(next));
    };
    co_await slot->flight.run(pass);
}

} // namespace vantorel::notes
