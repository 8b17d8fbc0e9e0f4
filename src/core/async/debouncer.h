#pragma once

#include "core/async/detached.h"

#include <QTimer>
#include <chrono>
#include <functional>
#include <type_traits>

namespace vantorel::async {

// Runs an action once calls have paused for `delay`: each call restarts the
// delay and replaces the pending action. The action is a plain callable or
// one returning QCoro::Task<>, which then runs on its own; failures of either
// are logged. Destroying the debouncer drops a pending action.
class Debouncer {
public:
    explicit Debouncer(std::chrono::milliseconds delay);
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    template <typename F>
    void call(F action)
    {
        using R = std::invoke_result_t<F&>;
        static_assert(std::is_void_v<R> || std::is_same_v<R, QCoro::Task<>>,
                      "a debounced action returns void or QCoro::Task<>");
        if constexpr (std::is_same_v<std::invoke_result_t<F&>, QCoro::Task<>>)
            schedule([action = std::move(action)]() mutable { runDetached(std::move(action), "debounced action"); });
        else
            schedule(std::function<void()>(std::move(action)));
    }

    void cancel();
    bool isPending() const;

private:
    void schedule(std::function<void()> action);
    void fire();

    QTimer timer_;
    std::function<void()> action_;
};

} // namespace vantorel::async
