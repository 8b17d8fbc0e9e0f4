#include "core/async/pacer.h"

#include "core/async/precise_sleep.h"

namespace vantorel::async {

Pacer::Pacer(std::chrono::milliseconds interval) : interval_(interval) {}

QCoro::Task<> Pacer::wait()
{
    // Only the part before the first suspension touches this object.
    const auto now = std::chrono::steady_clock::now();
    const auto slot = next_ && *next_ > now ? *next_ : now;
    next_ = slot + interval_;
    if (slot > now)
        co_await sleepPrecisely(std::chrono::ceil<std::chrono::milliseconds>(slot - now));
}

} // namespace vantorel::async
