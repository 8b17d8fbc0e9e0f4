#pragma once

#include "core/async/completion.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vantorel::async {

// One run at a time: run(work) while a run is under way does not call work
// but waits for that run and gets its result or its error. A call after the
// run has ended (also from a waiter resuming on that end) starts a new run.
//
// In rerun mode a call during a run asks for one more run once it ends (the
// latest work given), however many calls arrive meanwhile; every caller of
// the flight gets the outcome of its last run. Saves use it: what changed
// during a write is written by the pass after it.
template <typename T = void>
class SingleFlight {
public:
    enum class Mode { join, rerun };

    explicit SingleFlight(Mode mode = Mode::join) : mode_(mode) {}

    template <typename F>
    QCoro::Task<T> run(F work)
    {
        const auto state = state_; // the flight may outlive this object
        std::optional<Completion<T>> done = state->current;
        if (!done) {
            done.emplace();
            state->current = *done;
            fly(state, std::move(work), *done, mode_);
        } else if (mode_ == Mode::rerun) {
            state->again = std::function<QCoro::Task<T>()>(std::move(work));
        }
        co_return co_await *done;
    }

    bool isRunning() const { return state_->current.has_value(); }

private:
    struct State {
        std::optional<Completion<T>> current;
        std::optional<std::function<QCoro::Task<T>()>> again; // rerun mode: the run asked for meanwhile
    };

    template <typename F>
    static QCoro::Task<> fly(std::shared_ptr<State> state, F work, Completion<T> done, Mode mode)
    {
        std::exception_ptr error;
        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
        std::function<QCoro::Task<T>()> next(std::move(work));
        for (;;) {
            error = nullptr;
            value.reset();
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await next();
                    value.emplace(true);
                } else {
                    value.emplace(co_await next());
                }
            } catch (...) {
                error = std::current_exception();
            }
            if (mode != Mode::rerun || !state->again)
                break;
            next = std::move(*state->again);
            state->again.reset();
        }
        state->current.reset(); // before resuming waiters, so they may start anew
        if (error)
            done.setError(error);
        else if constexpr (std::is_void_v<T>)
            done.setValue();
        else
            done.setValue(std::move(*value));
    }

    Mode mode_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace vantorel::async
