#pragma once

#include "core/async/single_flight.h"
#include "core/delta/delta.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vantorel::rich_text {
class RichTextController;
}

namespace vantorel::notes {

// What a save of one note writes: the note, its document as the editor
// showed it, and the document's controller (to tell whether it is still open).
struct NoteSaveSnapshot {
    QString noteId;
    Delta document;
    QPointer<rich_text::RichTextController> controller;
};

// One queue per note. A request leaves its snapshot as the note's pending
// one; a pass takes the pending snapshot and writes it. A request during a
// pass gives exactly one more pass (with the latest snapshot), and every
// caller completes after it. Passes stop once the owner has gone.
class NoteSaveQueue {
public:
    using Pass = std::function<QCoro::Task<>(NoteSaveSnapshot)>;

    NoteSaveQueue(QObject* owner, Pass pass);

    QCoro::Task<> queue(NoteSaveSnapshot snapshot);

private:
    struct Slot {
        async::SingleFlight<void> flight{async::SingleFlight<void>::Mode::rerun};
        std::optional<NoteSaveSnapshot> pending;
    };

    QPointer<QObject> owner_;
    Pass pass_;
    std::map<QString, std::unique_ptr<Slot>> slots_;
};

} // namespace vantorel::notes
