#pragma once

#include "core/async/completion.h"
#include "core/state/stream.h"
#include "features/command/view_models/chat/chat_entry.h"
#include "features/command/view_models/chat/chat_view_state.h"

#include <QCoroTask>
#include <QTimer>
#include <functional>
#include <memory>

namespace vantorel::command {

// One message on its way: what it was sent with, and its answer entry as the
// road last wrote it (also when another room is shown by now).
struct ChatViewState::Run {
    QString question;
    QString userId;
    QString chatId;
    quint64 generation = 0; // the room shown when it was sent
    qsizetype entryIndex = 0;
    ChatEntry entry;
    bool firstExchange = false;
    bool storesExchange = false;
};

namespace chat_road {

// Listens to `stream` until it ends, handing each item to `onItem`, which
// returns false to stop reading (the stream is then cancelled). The stream's
// error is thrown. The coroutine resumes from a queued call, never inside the
// producer's own call.
template <typename T>
QCoro::Task<> drain(const state::Stream<T>& stream, const std::function<bool(const T&)>& onItem)
{
    struct Shared {
        async::Completion<void> done;
        bool finished = false;
        void finish(std::exception_ptr error)
        {
            if (finished)
                return;
            finished = true;
            QTimer::singleShot(0, [done = done, error]() mutable {
                if (error)
                    done.setError(error);
                else
                    done.setValue();
            });
        }
    };
    auto shared = std::make_shared<Shared>();
    state::StreamSubscription subscription = stream.listen(
        [shared, onItem](const T& item) {
            if (!shared->finished && !onItem(item))
                shared->finish(nullptr);
        },
        [shared](const Error& error) { shared->finish(std::make_exception_ptr(error)); },
        [shared] { shared->finish(nullptr); });
    co_await shared->done;
}

} // namespace chat_road

} // namespace vantorel::command
