#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace vantorel::async {

// At most one start per interval: co_await wait() before each start. It
// returns at once when the interval since the previous start has passed;
// otherwise callers are held and let through one per interval, in call order.
class Pacer {
public:
    explicit Pacer(std::chrono::milliseconds interval);

    QCoro::Task<> wait();

private:
    std::chrono::milliseconds interval_;
    std::optional<std::chrono::steady_clock::time_point> next_; // earliest next start
};

} // namespace vantorel::async
