#pragma once

// A Qt header first: moc (Qt 6.4) cannot parse <coroutine> reached before one.
#include <QtGlobal>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace vantorel::async {

// A result set once, later, and awaited by any number of coroutines. The
// first setValue/setError wins; awaiting after that returns at once. Copies
// share one result.
template <typename T>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
        bool done() const { return value.has_value() || error; }
    };

public:
    bool isDone() const { return s_->done(); }

    template <typename... V>
    void setValue(V&&... value)
    {
        if (s_->done())
            return;
        s_->value.emplace(std::forward<V>(value)...);
        resumeWaiters();
    }
    void setError(std::exception_ptr error)
    {
        if (s_->done())
            return;
        s_->error = std::move(error);
        resumeWaiters();
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::shared_ptr<State> s;
            bool await_ready() const noexcept { return s->done(); }
            void await_suspend(std::coroutine_handle<> waiter) { s->waiters.push_back(waiter); }
            T await_resume() const
            {
                if (s->error)
                    std::rethrow_exception(s->error);
                if constexpr (!std::is_void_v<T>)
                    return *s->value;
            }
        };
        return Awaiter{s_};
    }

private:
    void resumeWaiters()
    {
        const auto keep = s_; // a waiter may drop the last other copy
        const auto waiters = std::move(keep->waiters);
        keep->waiters.clear();
        for (auto waiter : waiters)
            waiter.resume();
    }

    std::shared_ptr<State> s_ = std::make_shared<State>();
};

} // namespace vantorel::async
