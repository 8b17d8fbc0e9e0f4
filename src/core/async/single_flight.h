#pragma once

#include "core/async/completion.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vantorel::async {

// One run at a time: run(work) while a run is under way does not call work
// but waits for that run and gets its result or its error. A call after the
// run has ended (also from a waiter resuming on that end) starts a new run.
template <typename T = void>
class SingleFlight {
public:
    template <typename F>
    QCoro::Task<T> run(F work)
    {
        const auto state = state_; // the flight may outlive this object
        std::optional<Completion<T>> done = state->current;
        if (!done) {
            done.emplace();
            state->current = *done;
            fly(state, std::move(work), *done);
        }
        co_return co_await *done;
    }

    bool isRunning() const { return state_->current.has_value(); }

private:
    struct State {
        std::optional<Completion<T>> current;
    };

    template <typename F>
    static QCoro::Task<> fly(std::shared_ptr<State> state, F work, Completion<T> done)
    {
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await work();
                value.emplace(true);
            } else {
                value.emplace(co_await work());
            }
        } catch (...) {
            error = std::current_exception();
        }
        state->current.reset(); // before resuming waiters, so they may start anew
        if (error)
            done.setError(error);
        else if constexpr (std::is_void_v<T>)
            done.setValue();
        else
            done.setValue(std::move(*value));
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace vantorel::async
